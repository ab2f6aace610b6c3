/*
 * Feeds single log lines in form, JSON and name-and-value shape to MaskSecrets and compares the
 * whole result, so the text left standing is checked as well as the masked values.
 */
#include "engine/LogMasking.h"

#include <gtest/gtest.h>

namespace tolvani::engine {
namespace {

TEST(LogMaskTest, TheAccountFormsSecretFieldsAreMaskedAndHarmlessOnesStay) {
    struct Case {
        const char* line;
        const char* expected;
    };
    // The otp_verified row shows that an unquoted value becomes bare stars, so a masked line need
    // not parse as JSON.
    const Case cases[] = {
        {"mobile_no=9876543210&otp=482913&device_id=abc", "mobile_no=***&otp=***&device_id=abc"},
        {"token=K1&old_password=hunter2&new_password=hunter3", "token=***&old_password=***&new_password=***"},
        {R"({"otp":"123456","otp_verified":true})", R"({"otp":"***","otp_verified":***})"},
        {"session-data=QTuD&name=Asha", "session-data=***&name=Asha"},
        {"password: letmein", "password: ***"},
        {"numeric_id=1042&push_status=False", "numeric_id=1042&push_status=False"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecrets(c.line), c.expected) << c.line;
}

}  // namespace
}  // namespace tolvani::engine
