#include <cstdlib>

#include <gtest/gtest.h>

#include "app/market/market_config.h"

namespace vora {
namespace {

// The settings are read once, when the rails table is first used, so they are set before any
// test runs.
class MerchantSettings : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("VORA_MERCHANT_ABA", "shop_42@abaa", 1);
    setenv("VORA_MERCHANT_ACLEDA", "no at sign", 1);
    setenv("VORA_MERCHANT_WINGBANK", "a_name_that_is_far_too_long_for_khqr@wing", 1);
    setenv("VORA_MERCHANT_CASH", "cash@abaa", 1);
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MerchantSettings);

TEST(MerchantSetting, ValidValueReplacesTheDevelopmentAccount) {
  EXPECT_EQ(railById("aba").merchantAccountId, "shop_42@abaa");
}

TEST(MerchantSetting, InvalidValuesKeepTheDevelopmentAccount) {
  EXPECT_EQ(railById("acleda").merchantAccountId, "vora_merchant@aclb");
  EXPECT_EQ(railById("wingbank").merchantAccountId, "vora_merchant@wing");
  EXPECT_EQ(railById("bakong").merchantAccountId, "vora_merchant@bkrt");
}

TEST(MerchantSetting, OnlyKhqrRailsHaveAccounts) {
  EXPECT_TRUE(railById("cash").merchantAccountId.empty());
}

}  // namespace
}  // namespace vora
