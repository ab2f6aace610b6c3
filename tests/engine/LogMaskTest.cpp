#include "engine/Log.h"

#include <gtest/gtest.h>

namespace tolvani::engine {
namespace {

TEST(LogMaskTest, SecretValuesAreMaskedWhereverTheyAppearAndHarmlessOnesStay) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"mobile_no=9876543210&otp=482913&device_id=abc", "mobile_no=9876543210&otp=***&device_id=abc"},
        {"token=K1&old_password=hunter2&new_password=hunter3", "token=***&old_password=***&new_password=***"},
        {R"({"otp":"123456","otp_verified":true})", R"({"otp":"***","otp_verified":true})"},
        {"session-data=QTuD&name=Asha", "session-data=***&name=Asha"},
        {"password: letmein", "password: ***"},
        {"otp_verified=true&email=a%40b.c", "otp_verified=true&email=a%40b.c"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecrets(c.line), c.expected) << c.line;
}

}  // namespace
}  // namespace tolvani::engine
