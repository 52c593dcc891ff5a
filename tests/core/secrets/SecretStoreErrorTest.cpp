/*
 * Pins the wording users see for secret store errors: which statuses have a sentence of their own,
 * which fall back to one with the bare number, and how the seconds of a timeout are printed. Read
 * and contains timeouts put their seconds into different sentences and compare unequal even when
 * the seconds agree.
 */
#include "core/secrets/SecretStatus.h"
#include "core/secrets/SecretStoreError.h"

#include <gtest/gtest.h>

namespace tavrin::platform {
namespace {

TEST(SecretStoreError, DescribesKeyringFailuresByStatus) {
    struct Case {
        KeychainStoreError error;
        const char* text;
    };
    // The last two statuses have no sentence of their own, so their number goes into the general
    // one.
    const Case cases[] = {
        {KeychainStoreError::invalidData(), "密钥环中的密钥数据无法读取。"},
        {KeychainStoreError::unexpectedStatus(secret_status::kAuthFailed),
         "系统密钥环认证失败；未读取密钥环内容。请确认密钥环已解锁并重试。"},
        {KeychainStoreError::unexpectedStatus(secret_status::kUserCanceled),
         "已取消或拒绝密钥环授权；未读取密钥环内容。需要时请重试并按系统提示处理。"},
        {KeychainStoreError::unexpectedStatus(secret_status::kDecode), "密钥环操作失败（系统状态 -26275）。"},
        {KeychainStoreError::unexpectedStatus(7), "密钥环操作失败（系统状态 7）。"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(SecretStoreError(c.error)), c.text);
}

TEST(SecretStoreError, TimeOutSecondsAreWholeUnlessAFractionShows) {
    // Values within a small margin of a whole number print without decimals, so 2.0004 and 1.9996
    // both give "2". 2.04 is outside that margin and is rounded to one decimal, which gives "2.0".
    const std::pair<double, const char*> cases[] = {
        {60, "60"}, {2, "2"}, {2.0004, "2"}, {1.9996, "2"}, {2.5, "2.5"}, {2.04, "2.0"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(formatTimeoutSeconds(seconds), text) << seconds;

    EXPECT_EQ(describe(BoundedSecretStoreError::readTimedOut(60)),
              "系统密钥读取超过 60 秒，已停止等待；系统调用可能仍在结束，请按系统提示处理后重试。");
    EXPECT_EQ(describe(BoundedSecretStoreError::containsTimedOut(2.5)),
              "密钥环状态检查超过 2.5 秒，暂时无法确认密钥是否存在；本机搜索仍可使用。");
    EXPECT_EQ(BoundedSecretStoreError::readTimedOut(2), BoundedSecretStoreError::readTimedOut(2));
    EXPECT_NE(BoundedSecretStoreError::readTimedOut(2), BoundedSecretStoreError::containsTimedOut(2));
}

}  // namespace
}  // namespace tavrin::platform
