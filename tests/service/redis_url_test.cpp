// Reading the redis setting.
#include <gtest/gtest.h>

#include "service/cluster/redis_link.h"

namespace vora::service {
namespace {

TEST(RedisUrl, ReadsHostPortCredentialsAndDatabase) {
  struct Row {
    const char* url;
    const char* host;
    uint16_t port;
    const char* user;
    const char* password;
    int database;
  };
  // A missing port reads as 6379 and a missing database as 0. The password may contain '@' and
  // '/', with the host taken after the last '@'. Brackets around an IPv6 host are dropped.
  const Row rows[] = {
      {"redis://127.0.0.1", "127.0.0.1", 6379, "", "", 0},
      {"redis://cache.internal:6380", "cache.internal", 6380, "", "", 0},
      {"redis://:s3cret@10.0.0.5:7000/2", "10.0.0.5", 7000, "", "s3cret", 2},
      {"redis://vora:p@s/s@host/", "host", 6379, "vora", "p@s/s", 0},
      {"redis://[::1]:6390", "::1", 6390, "", "", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    auto a = parseRedisUrl(r.url);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, r.host);
    EXPECT_EQ(a->port, r.port);
    EXPECT_EQ(a->user, r.user);
    EXPECT_EQ(a->password, r.password);
    EXPECT_EQ(a->database, r.database);
  }
  // Refused: an empty string, a missing or wrong scheme, an empty host, ports 0 and 65536, a
  // non-digit port, a non-numeric database and an unclosed bracket.
  for (const char* bad : {"", "127.0.0.1:6379", "http://host", "redis://", "redis://host:0",
                          "redis://host:65536", "redis://host:63a9", "redis://host/db1",
                          "redis://[::1"})
    EXPECT_FALSE(parseRedisUrl(bad)) << bad;
}

}  // namespace
}  // namespace vora::service
