// The real vora-service for a whole test suite, and a fresh restored state pointed at it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/core/vora_state.h"
#include "tests/identity/run_task.h"
#include "tests/support/fake_stores.h"
#include "tests/support/service_process.h"

namespace vora::testing {

class ServiceSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startService({}); }
  static void TearDownTestSuite() { service_.reset(); }

  static void startService(test::ServiceProcess::Options options) {
    ensureApp();
    service_ = std::make_unique<test::ServiceProcess>(std::move(options));
    if (!service_->start()) startError_ = service_->error();
  }

  void SetUp() override {
    ASSERT_TRUE(service_ && service_->running()) << startError_;
    url_ = std::make_unique<ServiceUrl>(QString::fromStdString(service_->baseUrl()));
  }
  void TearDown() override { url_.reset(); }

  // A state as the app has it after start-up.
  std::unique_ptr<VoraState> restoredState() {
    auto state = std::make_unique<VoraState>(prefs, secrets);
    state->restore();
    return state;
  }

  // Differs on every call, so accounts made by different tests never meet.
  static std::string unique(const std::string& prefix) {
    static std::atomic<int> counter{0};
    return prefix + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  }

  MemoryStore prefs;
  MemoryStore secrets;
  static inline std::unique_ptr<test::ServiceProcess> service_;
  static inline std::string startError_;

 private:
  std::unique_ptr<ServiceUrl> url_;
};

}  // namespace vora::testing
