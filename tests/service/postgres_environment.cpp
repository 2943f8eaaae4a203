// One PostgreSQL cluster for the whole test program when the suites run on PostgreSQL.
#include <gtest/gtest.h>

#include <memory>

#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

std::unique_ptr<PostgresCluster> cluster;

class PostgresEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    cluster = std::make_unique<PostgresCluster>();
    if (!cluster->start(/*durable=*/false)) {
      std::fprintf(stderr, "PostgreSQL did not start: %s\n", cluster->error().c_str());
      cluster.reset();
    }
  }
  void TearDown() override { cluster.reset(); }
};

[[maybe_unused]] const auto* registered =
    onPostgres() ? ::testing::AddGlobalTestEnvironment(new PostgresEnvironment) : nullptr;

}  // namespace

PostgresCluster* sharedPostgres() { return cluster.get(); }

}  // namespace vora::test
