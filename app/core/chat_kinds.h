// The words of the chat that the app keeps and compares: how a member shows in the front room,
// what a message carries, and the sides of a fare bargain. Each is read from its word once,
// where a blob or a frame is read, and written back as the same word.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vora {

enum class ChatFace : uint8_t { anon, name, hide };
enum class MessageKind : uint8_t { text, voice, video, price };
enum class FareSide : uint8_t { customer, driver };

constexpr std::string_view nameOf(ChatFace face) {
  switch (face) {
    case ChatFace::anon: return "anon";
    case ChatFace::name: return "name";
    case ChatFace::hide: return "hide";
  }
  return "anon";
}

constexpr std::string_view nameOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::text: return "text";
    case MessageKind::voice: return "voice";
    case MessageKind::video: return "video";
    case MessageKind::price: return "price";
  }
  return "text";
}

constexpr std::string_view nameOf(FareSide side) { return side == FareSide::driver ? "driver" : "customer"; }

// "driver" is the driver; any other word the customer, as a price line writes it.
constexpr FareSide fareSideOf(std::string_view word) { return word == "driver" ? FareSide::driver : FareSide::customer; }

constexpr std::optional<ChatFace> chatFaceOf(std::string_view word) {
  for (ChatFace f : {ChatFace::anon, ChatFace::name, ChatFace::hide}) {
    if (nameOf(f) == word) return f;
  }
  return std::nullopt;
}

constexpr std::optional<MessageKind> messageKindOf(std::string_view word) {
  for (MessageKind k : {MessageKind::text, MessageKind::voice, MessageKind::video, MessageKind::price}) {
    if (nameOf(k) == word) return k;
  }
  return std::nullopt;
}

// A call opens and closes with a voice or video line.
constexpr bool isCallKind(MessageKind kind) { return kind == MessageKind::voice || kind == MessageKind::video; }

}  // namespace vora
