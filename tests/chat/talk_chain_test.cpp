#include "app/chat/talk_chain.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/text.h"

namespace vora {
namespace {

Instant at(std::string_view iso) { return *jr::parseDateTime(iso); }

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Appends each line to the chain so far, so each links to the one before; all share one instant
// and the who tag talkWho gives for guest:abc, so only seq, text, prev and proof differ.
std::vector<TalkLine> chainOf(int n, std::string_view room = "front") {
  std::vector<TalkLine> chain;
  for (int i = 0; i < n; ++i) {
    chain.push_back(talkAppend(at("2026-03-05T07:04:09.045Z"), "text", "Dara", chain, room,
                               "line " + std::to_string(i + 1), "1d07d935b69267ab"));
  }
  return chain;
}

// The proof field is left out of the body, so the ignored value does not change the digest.
TEST(TalkBody, HoldsEveryFieldInOrderAndItsDigestIsTheProof) {
  TalkLine line{.seq = 1, .room = "front", .kind = "text", .name = "Dara", .who = "",
                .at = "2026-03-05T07:04:09.045Z", .text = "sues sdey", .prev = "",
                .proof = "ignored"};
  EXPECT_EQ(talkBody(line),
            "vora-talk/2\nseq=1\nroom=front\nkind=text\nname=Dara\nwho=\n"
            "at=2026-03-05T07:04:09.045Z\ntext=sues sdey\nprev=\n");
  EXPECT_EQ(talkProof(line), "fca91a97bf0cc7c2f70ededbab844dcc5d5273c26225fec22c112ad3b5233528");
}

// Milliseconds are cut, not rounded: .045678 gives .045. A year below 1000 has no leading zeros,
// and a missing fraction is written as .000.
TEST(TalkStamp, WritesUtcWithMillisecondsOnly) {
  EXPECT_EQ(talkStamp(at("2026-03-05T07:04:09.045678Z")), "2026-03-05T07:04:09.045Z");
  EXPECT_EQ(talkStamp(at("0987-11-30T23:59:59Z")), "987-11-30T23:59:59.000Z");
}

// TZ is changed only while parsing, so the stamp without Z is read as UTC+7 local time; midnight
// minus 7 hours is 17:00 the day before.
TEST(TalkStamp, ConvertsLocalTimeToUtc) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "ICT-7", 1);  // Phnom Penh, UTC+7
  tzset();
  Instant local = at("2026-01-01T00:00:00.000");
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(talkStamp(local), "2025-12-31T17:00:00.000Z");
}

// guest:abc gives a 16-digit hex tag, a one-letter change gives another, and an empty identity
// gives an empty tag.
TEST(TalkWho, IsAStableShortDigestOfTheIdentity) {
  EXPECT_EQ(talkWho(""), "");
  EXPECT_EQ(talkWho("guest:abc"), "1d07d935b69267ab");
  EXPECT_NE(talkWho("guest:abd"), talkWho("guest:abc"));
}

// _clip trims the ends, turns each line break into a space, falls back when nothing is left, and
// cuts to max UTF-16 units without splitting a pair: 13 emoji are 26 units, so 12 remain.
TEST(Clip, CleansThenCutsInUtf16Units) {
  struct Case { std::string in; size_t max; std::string fallback; std::string want; };
  const std::string khmer = "ក";       // U+1780: one UTF-16 unit, three UTF-8 bytes
  const std::string emoji = "😀";      // U+1F600: two UTF-16 units (a surrogate pair)
  const std::vector<Case> cases = {
      {" \r\n \n", 24, "Guest", "Guest"},
      {"", 24, "Guest", "Guest"},
      {repeat("a", 30), 24, "Guest", repeat("a", 24)},
      {"  So\nPhea  ", 24, "Guest", "So Phea"},
      {"a\r\nb", 24, "", "a  b"},  // line breaks become spaces one for one, inner runs stay
      {repeat(khmer, 30), 24, "", repeat(khmer, 24)},
      {repeat(emoji, 13), 24, "", repeat(emoji, 12)},
      // 1 + 2 * 12 = 25 units: the 12th pair would be split, so it is left out whole.
      {"a" + repeat(emoji, 12), 24, "", "a" + repeat(emoji, 11)},
      {repeat("x", 20), 16, "", repeat("x", 16)},
  };
  for (const Case& c : cases) {
    std::string got = _clip(c.in, c.max, c.fallback);
    EXPECT_EQ(got, c.want) << c.in;
    EXPECT_TRUE(text::validUtf8(got)) << c.in;
    EXPECT_LE(text::utf16Length(got), c.max) << c.in;
  }
}

// _field gives the text form of a JSON value: strings raw with each line break made a space, other
// values as compact JSON, and a missing value as null.
TEST(Field, TextFormWithLineBreaksAsSpaces) {
  Json j = {{"n", 7}, {"r", 2.5}, {"t", "a\nb\r"}, {"z", nullptr}, {"l", {1, 2}}};
  EXPECT_EQ(_field(jr::at(j, "n")), "7");
  EXPECT_EQ(_field(jr::at(j, "r")), "2.5");
  EXPECT_EQ(_field(jr::at(j, "t")), "a b ");
  EXPECT_EQ(_field(jr::at(j, "z")), "null");
  EXPECT_EQ(_field(jr::at(j, "missing")), "null");
  EXPECT_EQ(_field(jr::at(j, "l")), "[1,2]");
}

// Keeps voice and price, turns other kinds and other cases into text, clips name to 24 units with
// Guest as fallback, who to 16 and text to 280, and collapses whitespace runs in text, tabs and
// Unicode spaces included. x plus 140 emoji is 281 units, so one emoji goes.
TEST(TalkAppend, CleansFieldsAndChainsToTheLastLine) {
  struct Case { std::string kind, name, who, text; std::string wantKind, wantName, wantWho, wantText; };
  const std::vector<Case> cases = {
      {"voice", "Dara", "abc", "hi", "voice", "Dara", "abc", "hi"},
      {"sticker", "Dara", "", "hi", "text", "Dara", "", "hi"},
      {"Text", "Dara", "", "hi", "text", "Dara", "", "hi"},
      {"price", "  \n ", "", "ask 7.50 driver", "price", "Guest", "", "ask 7.50 driver"},
      {"text", repeat("n", 30), repeat("w", 20), "a\n\n  b", "text", repeat("n", 24),
       repeat("w", 16), "a b"},
      {"text", "Dara", "", repeat("a", 300), "text", "Dara", "", repeat("a", 280)},
      {"text", "Dara", "", " \t" + repeat("ខ", 300) + "\n", "text", "Dara", "", repeat("ខ", 280)},
      {"text", "Dara", "", "x" + repeat("🙂", 140), "text", "Dara", "", "x" + repeat("🙂", 139)},
      {"text", "Dara", "", "\u3000 a\u00a0\u2003b ", "text", "Dara", "", "a b"},
  };
  const std::vector<TalkLine> chain = chainOf(2);
  for (const Case& c : cases) {
    TalkLine line = talkAppend(at("2026-03-05T07:04:09.045Z"), c.kind, c.name, chain, "front",
                               c.text, c.who);
    EXPECT_EQ(line.kind, c.wantKind);
    EXPECT_EQ(line.name, c.wantName);
    EXPECT_EQ(line.who, c.wantWho);
    EXPECT_EQ(line.text, c.wantText);
    EXPECT_EQ(line.seq, 3);
    EXPECT_EQ(line.prev, chain[1].proof);
    EXPECT_EQ(line.at, "2026-03-05T07:04:09.045Z");
    EXPECT_EQ(line.proof, talkProof(line));
    EXPECT_TRUE(line.checksOut());
  }
}

// A TalkHead advanced over the chain gives the same line as the chain itself, since appending
// needs only the count and the last proof.
TEST(TalkAppend, FirstLineHasNoPrevAndHeadGivesTheSameLine) {
  TalkLine first = talkAppend(at("2026-03-05T07:04:09Z"), "text", "Dara", std::vector<TalkLine>{},
                              "front", "hello", "");
  EXPECT_EQ(first.seq, 1);
  EXPECT_EQ(first.prev, "");
  EXPECT_NE(talkBody(first).find("\nwho=\nat="), std::string::npos);

  std::vector<TalkLine> chain = chainOf(5);
  TalkHead head;
  for (const TalkLine& l : chain) head.advance(l);
  EXPECT_EQ(talkAppend(at("2026-03-05T07:04:09Z"), "text", "Dara", head, "front", "x", ""),
            talkAppend(at("2026-03-05T07:04:09Z"), "text", "Dara", chain, "front", "x", ""));
}

TEST(TalkChecks, AcceptsIntactChainsOnly) {
  EXPECT_TRUE(talkChecks({}));
  const std::vector<TalkLine> good = chainOf(4);
  EXPECT_TRUE(talkChecks(good));

  struct Case { const char* what; std::vector<TalkLine> lines; };
  std::vector<Case> cases;
  auto edited = [&](const char* what, auto change) {
    std::vector<TalkLine> lines = good;
    change(lines);
    cases.push_back({what, std::move(lines)});
  };
  edited("text changed", [](auto& l) { l[2].text = "changed"; });
  edited("text and proof changed", [](auto& l) { l[2].text = "x"; l[2].proof = talkProof(l[2]); });
  edited("swapped", [](auto& l) { std::swap(l[1], l[2]); });
  edited("gap", [](auto& l) { l.erase(l.begin() + 1); });
  edited("starts at 2", [](auto& l) { l.erase(l.begin()); });
  edited("first prev set", [](auto& l) { l[0].prev = l[3].proof; l[0].proof = talkProof(l[0]); });
  edited("bad kind with good proof", [](auto& l) { l[3].kind = "sticker"; l[3].proof = talkProof(l[3]); });
  edited("upper-case proof", [](auto& l) {
    for (char& ch : l[3].proof) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  });
  edited("duplicate line", [](auto& l) { l.push_back(l[3]); });
  for (const Case& c : cases) EXPECT_FALSE(talkChecks(c.lines)) << c.what;
}

// The head counts only accepted lines, so it stops at 2 before the changed third line.
TEST(TalkChecker, AgreesWithTheWholeCheckLineByLine) {
  std::vector<TalkLine> lines = chainOf(5);
  TalkChecker checker;
  for (const TalkLine& l : lines) EXPECT_TRUE(checker.add(l));
  EXPECT_EQ(checker.head().count, 5);
  EXPECT_EQ(checker.head().proof, lines[4].proof);

  lines[2].text = "changed";
  TalkChecker broken;
  EXPECT_TRUE(broken.add(lines[0]));
  EXPECT_TRUE(broken.add(lines[1]));
  EXPECT_FALSE(broken.add(lines[2]));
  EXPECT_FALSE(broken.add(lines[3]));  // stays failed even for a line that would fit
  EXPECT_FALSE(broken.ok());
  EXPECT_EQ(broken.head().count, 2);
}

TEST(TalkChecker, TakesARunThatStartsLaterInTheChain) {
  const std::vector<TalkLine> lines = chainOf(6);
  TalkChecker late;
  for (size_t i = 3; i < lines.size(); ++i) EXPECT_TRUE(late.add(lines[i])) << i;
  EXPECT_EQ(late.head().count, 6);

  struct Case { const char* what; std::vector<TalkLine> run; };
  std::vector<TalkLine> forged = {lines[3], lines[4]};
  forged[0].text = "forged";  // its proof no longer matches
  TalkLine firstWithPrev = lines[0];
  firstWithPrev.prev = lines[5].proof;
  firstWithPrev.proof = talkProof(firstWithPrev);
  const std::vector<Case> broken = {
      {"gap after the start", {lines[2], lines[4]}},
      {"altered first line", forged},
      {"line 1 with a previous proof", {firstWithPrev}},
  };
  for (const Case& c : broken) {
    TalkChecker checker;
    bool ok = true;
    // add comes first in the && so every line is still fed after a failure.
    for (const TalkLine& l : c.run) ok = checker.add(l) && ok;
    EXPECT_FALSE(ok) << c.what;
  }
  EXPECT_FALSE(talkChecks(std::vector<TalkLine>(lines.begin() + 3, lines.end())))
      << "the whole check still wants line 1";
}

// Keys come out in body order with proof last, seq stays a JSON integer, and a dumped and re-read
// line equals the original and still checks out.
TEST(TalkLineJson, WritesKeysInOrderAndReadsBack) {
  TalkLine line = chainOf(2)[1];
  Json j = line.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"seq", "room", "kind", "name", "who", "at", "text",
                                            "prev", "proof"}));
  EXPECT_TRUE(j["seq"].is_number_integer());
  auto back = TalkLine::fromJson(*jr::parse(j.dump()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, line);
  EXPECT_TRUE(back->checksOut());
}

// seq must be a JSON integer from 1 up to the signed 64-bit maximum: 3.0 and 3e0 are floats, and
// 18446744073709551615 does not fit.
TEST(TalkLineJson, GatesOnAWholePositiveSeq) {
  struct Case { const char* json; bool kept; };
  const std::vector<Case> cases = {
      {R"({"seq":1})", true},
      {R"({"seq":9223372036854775807})", true},
      {R"({"seq":0})", false},
      {R"({"seq":-1})", false},
      {R"({"seq":3.0})", false},
      {R"({"seq":3e0})", false},
      {R"({"seq":"3"})", false},
      {R"({"seq":18446744073709551615})", false},
      {R"({"room":"front"})", false},
      {R"([1])", false},
      {R"("seq")", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TalkLine::fromJson(*jr::parse(c.json)).has_value(), c.kept) << c.json;
  }
}

// Other fields take their text form as _field gives it, so a missing prev reads as null; only who
// reads as empty when missing or null.
TEST(TalkLineJson, ReadsFieldsByTheirTextForm) {
  auto line = TalkLine::fromJson(*jr::parse(
      R"({"seq":2,"room":5,"kind":"text","name":"a\nb","at":null,"text":true,"proof":"p"})"));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->who, "");  // missing who reads as empty, unlike the other fields
  EXPECT_EQ(line->room, "5");
  EXPECT_EQ(line->name, "a b");
  EXPECT_EQ(line->at, "null");
  EXPECT_EQ(line->text, "true");
  EXPECT_EQ(line->prev, "null");
  EXPECT_FALSE(line->checksOut());

  auto nullWho = TalkLine::fromJson(*jr::parse(R"({"seq":1,"who":null})"));
  ASSERT_TRUE(nullWho);
  EXPECT_EQ(nullWho->who, "");
}

// checksOut needs both a matching proof and an allowed kind; a re-proofed sticker line still
// fails.
TEST(TalkLine, ChecksOutNeedsProofAndAllowedKind) {
  TalkLine line = chainOf(1)[0];
  EXPECT_TRUE(line.checksOut());
  TalkLine other = line;
  other.text += "!";
  EXPECT_FALSE(other.checksOut());
  other = line;
  other.kind = "sticker";
  other.proof = talkProof(other);
  EXPECT_FALSE(other.checksOut());
}

}  // namespace
}  // namespace vora
