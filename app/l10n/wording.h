// One text in both languages. Qt-free, so the rules can name the sentences the screens show.
#pragma once

namespace vora {

// UTF-8.
struct Text {
  const char* km;
  const char* en;
};

}  // namespace vora
