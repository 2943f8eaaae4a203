#pragma once

#include <stdexcept>
#include <string>

namespace vora::p2p {

// Every failure the peer library reports to its caller.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vora::p2p
