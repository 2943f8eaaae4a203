// A running vora-service per test, with helpers to sign in and to run admin commands.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/http_client.h"
#include "tests/support/service_process.h"

namespace vora::test {

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override { startService(); }
  // On failure, the service's own log helps to tell why.
  void TearDown() override {
    if (HasFailure() && service_) std::fprintf(stderr, "service log:\n%s", service_->output().c_str());
  }

  void startService(ServiceProcess::Options options = {}) {
    service_ = std::make_unique<ServiceProcess>(std::move(options));
    ASSERT_TRUE(service_->start()) << service_->error();
    client_ = std::make_unique<HttpClient>(service_->port());
  }

  HttpClient& http() { return *client_; }
  ServiceProcess& service() { return *service_; }

  struct SignedIn {
    std::string id;
    std::string token;
    std::string displayName;
  };

  SignedIn registerEmail(const std::string& email, const std::string& name = "Ann") {
    auto a = http().post("/v1/auth/email/register",
                         {{"email", email}, {"password", "correct horse"}, {"name", name}});
    EXPECT_EQ(a.status, 200u) << a.body;
    Json j = a.json();
    return {jr::textOr(j["user"], "id", ""), jr::textOr(j, "token", ""),
            jr::textOr(j["user"], "displayName", "")};
  }

  // Runs `vora-service admin --data-dir <dir> args...`; returns its standard output.
  std::string admin(const std::string& args) {
    std::string cmd = test::serviceBinary() + " admin --data-dir '" +
                      service().dataDir() + "' " + args;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[512];
    while (pipe && fgets(buf, sizeof buf, pipe.get())) out += buf;
    return out;
  }

  // The service still answers its health check.
  void expectHealthy() {
    HttpClient fresh(service().port());
    auto h = fresh.get("/health");
    EXPECT_EQ(h.status, 200u) << h.body;
  }

 private:
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<HttpClient> client_;
};

}  // namespace vora::test
