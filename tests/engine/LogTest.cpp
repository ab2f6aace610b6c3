// What the development log lets through: secrets masked in every encoding a line can carry them
// in, outside data logged by field names, and repeated lines held to a few a second.
#include "engine/Log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace tolvani::engine {
namespace {

// Passes sample lines through MaskSecrets, MaskForm and MaskPayload and compares the results, then
// drives the static Log through a fixture. The masking tests are plain text in, text out, and
// share no state. The limit tests replace the log's clock with a number they advance by hand and
// its sink with a vector, so a second passes without waiting and written lines can be counted.
// PercentEncodeAll and Upper respell field names for the masking table.
std::string PercentEncodeAll(std::string_view text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum is undefined for negative values and the shift must give an index
    // from 0 to 15. An underscore, 0x5F, becomes %5F, so auth_key turns into auth%5Fkey, while
    // token comes out unchanged.
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(LogMasking, EverySecretFieldIsMaskedInEveryEncodingALineCanHold) {
    // The secret fields of the web API, the match server, voice chat and outside sign-in.
    const std::vector<std::string> fields = {
        "token",        "otp",      "password",  "old_password", "new_password", "session-data",
        "agora_token",  "AUTH_KEY", "auth_key",  "account_no",   "account_name", "upi_id",
        "ifsc_code",    "mobile_no", "mobileno", "authorization_code", "code",   "access_token",
        "refresh_token", "client_secret", "id_token",
    };
    // Letters and digits only, so percent-encoding leaves it as it is and one search finds it in
    // each encoding.
    const std::string secret = "Zq7Secret9";
    struct Encoding {
        const char* name;
        std::function<std::string(const std::string& field)> line;
    } encodings[] = {
        {"JSON", [&](const std::string& f) { return "reply {\"room\":\"1234\",\"" + f + "\":\"" + secret + "\"}"; }},
        {"JSON number", [&](const std::string& f) { return "{\"" + f + "\":97035,\"room\":\"1234\"}"; }},
        {"JSON with spaces", [&](const std::string& f) { return "{ \"" + f + "\" : \"" + secret + "\", \"room\": \"1234\" }"; }},
        {"escaped JSON", [&](const std::string& f) { return "\"{\\\"" + f + "\\\":\\\"" + secret + "\\\",\\\"room\\\":1234}\""; }},
        {"form", [&](const std::string& f) { return "POST /x " + f + "=" + secret + "&room=1234"; }},
        {"query", [&](const std::string& f) { return "GET https://api.invalid/a?" + f + "=" + secret + "&room=1234"; }},
        {"percent-encoded name", [&](const std::string& f) { return PercentEncodeAll(f) + "=" + secret + "&room=1234"; }},
        {"percent-encoded JSON in a form",
         [&](const std::string& f) { return "data=" + PercentEncodeAll("{\"" + f + "\":\"" + secret + "\"}") + "&room=1234"; }},
        {"name: value", [&](const std::string& f) { return f + ": " + secret + " room=1234"; }},
        {"upper case", [&](const std::string& f) { return Upper(f) + "=" + secret + "&room=1234"; }},
    };
    // Crosses 21 names with 10 encodings. Masking a whole line would fail too, because the room's
    // 1234 has to survive beside the ***.
    for (const std::string& field : fields) {
        for (const Encoding& encoding : encodings) {
            std::string line = encoding.line(field);
            std::string masked = MaskSecrets(line);
            EXPECT_EQ(masked.find(secret), std::string::npos) << field << " as " << encoding.name << ": " << masked;
            // Only the JSON number row carries 97035, a value without quotes; the other rows pass
            // this check by themselves.
            EXPECT_EQ(masked.find("97035"), std::string::npos) << field << " as " << encoding.name << ": " << masked;
            EXPECT_NE(masked.find("***"), std::string::npos) << field << " as " << encoding.name << ": " << masked;
            EXPECT_NE(masked.find("1234"), std::string::npos) << "harmless text is kept: " << masked;
        }
    }
}

// After a field name the scheme word is masked too, while in running text the word bearer stays
// and just the credential goes. The value ends at & in a form, at the closing quote in JSON and at
// a blank in a sentence.
TEST(LogMasking, CredentialsAfterAnAuthorisationSchemeAreMasked) {
    struct Case {
        std::string line, expected;
    } cases[] = {
        {"Authorization: Bearer eyJhbGciOi.abc", "Authorization: ***"},
        {"authorization=Basic dXNlcjpwYXNz&x=1", "authorization=***&x=1"},
        {"sent with bearer eyJhbGciOi.abc today", "sent with bearer *** today"},
        {"{\"Authorization\":\"Bearer eyJhbGciOi\"}", "{\"Authorization\":\"***\"}"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecrets(c.line), c.expected) << c.line;
}

// Names that merely contain a secret one, like token_index, must not match, nor the word token
// with no value behind it.
TEST(LogMasking, HarmlessTextIsLeftAlone) {
    for (std::string line : {
             std::string("{\"tokens\":[1,2],\"token_index\":3,\"dead_tokens\":[]}"),
             std::string("Socket.IO: the token expired, signing in again"),
             std::string("room=1234&dice_value=6&pending_dices=%5B6%2C1%5D"),
             std::string("no ping from the server in time"),
         }) {
        EXPECT_EQ(MaskSecrets(line), line);
    }
}

// An unfamiliar field counts as private here: nickname is masked although it is no credential,
// while room and amount pass. MaskPayload keeps the digits before the JSON and the event name, but
// masks a bare string after it. The acknowledgement comes back with data before status, so the
// original key order is not kept.
TEST(LogMasking, FormsAndPayloadsKeepOnlyTheValuesOfHarmlessFields) {
    struct Case {
        const char* what;
        std::function<std::string(std::string_view)> mask;
        std::string input, expected;
    } cases[] = {
        {"a login form", MaskForm, "mobile_no=9876543210&otp=970350&platform=Android&device_id=a1b2",
         "mobile_no=***&otp=***&platform=Android&device_id=***"},
        {"a password change", MaskForm, "token=t0k&old_password=p%40ss&new_password=n3w%26", "token=***&old_password=***&new_password=***"},
        {"an unknown field", MaskForm, "nickname=Asha&room=1234", "nickname=***&room=1234"},
        {"a withdrawal", MaskForm, "amount=500&payment_type=bank&account_no=123456789012&ifsc_code=HDFC0&upi_id=a%40upi",
         "amount=500&payment_type=bank&account_no=***&ifsc_code=***&upi_id=***"},
        {"an event", MaskPayload, "42[\"make_move\",{\"room\":\"1234\",\"token_index\":2,\"user_id\":\"u9\"}]",
         "42[\"make_move\",{\"room\":\"1234\",\"token_index\":2,\"user_id\":\"***\"}]"},
        {"an acknowledgement with a user record", MaskPayload,
         "431[{\"status\":1,\"data\":{\"token\":\"abc\",\"name\":\"Asha\",\"otp_verified\":true}}]",
         "431[{\"data\":{\"name\":\"Asha\",\"otp_verified\":true,\"token\":\"***\"},\"status\":1}]"},
        {"a voice token", MaskPayload, "{\"agora_token\":\"006abc\",\"room\":\"77\"}", "{\"agora_token\":\"***\",\"room\":\"77\"}"},
        {"an event with a bare text", MaskPayload, "42[\"join\",\"908172\"]", "42[\"join\",\"***\"]"},
        {"text that is not JSON", MaskPayload, "otp=970350 sent", "otp=*** sent"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.mask(c.input), c.expected) << c.what;
}

class LogLimitTest : public ::testing::Test {
protected:
    double now = 100;
    std::vector<std::string> lines;
    // Read when the fixture is constructed, before SetUp switches the log on, so TearDown can put
    // the old state back.
    bool wasEnabled = Log::Enabled();

    void SetUp() override {
        Log::SetEnabled(true);
        Log::SetClockForTesting([this] { return now; });
        Log::SetSinkForTesting([this](LogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    void TearDown() override {
        // Both lambdas point at this fixture while Log is static, so they must be removed before
        // the fixture is destroyed.
        Log::SetSinkForTesting({});
        Log::SetClockForTesting({});
        Log::SetEnabled(wasEnabled);
    }
};

TEST_F(LogLimitTest, ALineRepeatedThousandsOfTimesASecondIsWrittenAFewTimesAndCounted) {
    // The lines differ in their id alone and still count as one repeated line: 20 of the 60000 are
    // written and 59980 held back.
    for (int id = 0; id < 60000; ++id) Log::Debug("Socket.IO: an acknowledgement for an id nobody waits for (" + std::to_string(id) + ")");
    Log::Info("Socket.IO: connected");
    EXPECT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.back(), "Socket.IO: connected") << "other lines are not held back";

    lines.clear();
    // After a second the next such line first brings out the summary and is then written itself,
    // in that order.
    now += 1.0;
    Log::Debug("Socket.IO: an acknowledgement for an id nobody waits for (7)");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("59980 more lines like"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Socket.IO: an acknowledgement for an id nobody waits for (7)");
}

TEST_F(LogLimitTest, TheLazyFormBuildsItsLineOnlyWhileTheLogIsOn) {
    int built = 0;
    // Counts its calls, which tells a line that was built and then dropped from one that was never
    // built.
    auto line = [&] {
        ++built;
        return std::string("move_made {\"token_index\":\"2\"}");
    };
    Log::SetEnabled(false);
    Log::Info(line);
    Log::Debug(line);
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(lines.empty());
    Log::SetEnabled(true);
    Log::Info(line);
    EXPECT_EQ(built, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("move_made"), std::string::npos);
}

TEST_F(LogLimitTest, ErrorsAreHeldToTheLimitEvenWithTheLogOffAndSummariesAreMasked) {
    Log::SetEnabled(false);
    // The number runs on from the secret, abc0 to abc499, yet all 500 lines share one limit: 20
    // pass and 480 are held back.
    for (int i = 0; i < 500; ++i) Log::Error("HTTP failed: token=abc" + std::to_string(i));
    EXPECT_EQ(lines.size(), 20u);
    now += 1.5;
    Log::Error("HTTP failed: token=abc");
    // The 20 earlier lines, the summary at index 20 and the new line at 21.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_NE(lines[20].find("480 more lines"), std::string::npos) << lines[20];
    for (const std::string& line : lines) EXPECT_EQ(line.find("abc"), std::string::npos) << line;
}

}  // namespace
}  // namespace tolvani::engine
