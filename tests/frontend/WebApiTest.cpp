/*
 * Checks how server replies are parsed, how a user record moves from JSON into GameDefaults, and
 * what a request carries when it leaves through WebApi. A raw HttpReply goes through
 * ApiReply::Read, single values through ReplyValue, and whole records through StoreUserRecord with
 * a reader that decides which keys are required. Requests are posted inside a routine, and the
 * fake client answers when the test completes the request and polls. Stored values live in a
 * memory store that is attached before each test and detached after it, so no test sees what
 * another one saved.
 */
#include "frontend/WebApi.h"

#include <gtest/gtest.h>

#include "engine/MemoryKeyValueStore.h"
#include "engine/Routine.h"
#include "frontend/UserRecord.h"
#include "net/FakeHttpClient.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"

namespace tolvani {
namespace {

using nlohmann::json;

class WebApiTest : public ::testing::Test {
protected:
    // The attachment belongs to the SecurePrefs type, not to an object, so it has to be made again
    // for each test's own store. The constant device text keeps results the same on every machine.
    void SetUp() override {
        SecurePrefs::Attach(&store, [] { return std::string("web-api-test-device"); });
        GameDefaults::SetAPIURL("http://api.test/");
    }
    // The store is a member and dies with the fixture right after this, so the static attachment
    // must be cleared first or it would point at a destroyed object.
    void TearDown() override { SecurePrefs::Attach(nullptr, {}); }

    // Posts through the core from a timed sequence and returns what the sequence received.
    ApiReply PostAndAnswer(const WebApi& api, const std::string& path, net::HttpForm form, net::HttpReply answer) {
        ApiReply received;
        bool done = false;
        // A coroutine lambda reaches its captures through the closure object, so the closure is
        // kept in a local that lives until the routine has finished. Calling a temporary lambda
        // would leave the captures dangling after the first suspension.
        auto operation = [&]() -> engine::Routine {
            received = co_await api.Post(path, std::move(form));
            done = true;
        };
        // Start already runs the routine as far as its co_await, so the request is in the client's
        // list when the index below is computed. With an empty list, size() - 1 would wrap around.
        runner.Start(operation());
        EXPECT_FALSE(done) << "the sequence waits for the reply";
        // The newest request is the one just posted, which lets a test call this helper repeatedly
        // on one fixture. Complete only queues the answer, Poll delivers it, and Step gives the
        // routine its turn to finish.
        http.Complete(http.Requests().size() - 1, std::move(answer));
        http.Poll();
        runner.Step(1);
        EXPECT_TRUE(done);
        return received;
    }

    // Members are destroyed in reverse order, so the runner and its routines go first, while the
    // client and the store they may refer to still exist.
    engine::MemoryKeyValueStore store;
    net::FakeHttpClient http;
    engine::RoutineRunner runner;
};

// A complete user record as the server sends it at sign-in.
json FullRecord() {
    // The value forms are mixed on purpose: "20" and "3" are numbers sent as text, facebook_id is
    // present but empty, and can_withdraw is the text "false", which Permission reads as true.
    return json{{"token", "KEY-NEW"},       {"otp_verified", true},  {"email_verified", false}, {"username", "asha"},
                {"name", "Asha Rao"},       {"profilepic", "http://pic/a.png"}, {"referral_code", "REF9"},
                {"email", "asha@x.in"},     {"mobileno", "9876543210"}, {"numeric_id", "1042"}, {"main_wallet", 150.5},
                {"win_wallet", "20"},       {"total_match", 7},      {"total_win", "3"},        {"facebook_id", ""},
                {"can_refer", true},        {"can_withdraw", "false"}, {"can_deposit", false}};
}

TEST_F(WebApiTest, TheEnvelopeIsReadByTheReadingRules) {
    struct Case {
        const char* body;
        bool empty;
        bool object;
        std::optional<int> status;
        std::optional<std::string> message;
    };
    // A status may be a whole number or its text, so 1 and "1" both give 1, while "one", 1.5, true
    // and null give none. A message must be a string and keeps its spaces. Valid JSON that is not
    // an object, such as [1,2], is neither empty nor an object.
    const Case cases[] = {
        {"", true, false, std::nullopt, std::nullopt},
        {"<html>502 Bad Gateway</html>", false, false, std::nullopt, std::nullopt},
        {"[1,2]", false, false, std::nullopt, std::nullopt},
        {R"({"status":1,"message":"Welcome back"})", false, true, 1, "Welcome back"},
        {R"({"status":"1","message":"  spaced  "})", false, true, 1, "  spaced  "},
        {R"({"status":"0"})", false, true, 0, std::nullopt},
        {R"({"status":"one","message":"x"})", false, true, std::nullopt, "x"},
        {R"({"status":null})", false, true, std::nullopt, std::nullopt},
        {R"({"status":1.5})", false, true, std::nullopt, std::nullopt},
        {R"({"status":true})", false, true, std::nullopt, std::nullopt},
        {R"({"status":3,"message":7})", false, true, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ApiReply reply = ApiReply::Read(net::HttpReply{c.body, {}, 200});
        EXPECT_EQ(reply.Empty(), c.empty);
        EXPECT_EQ(reply.IsObject(), c.object);
        EXPECT_EQ(reply.Status(), c.status);
        EXPECT_EQ(reply.Message(), c.message);
    }
    // A transport failure is told apart from an empty reply: code 0 with an error text sets
    // TransportFailed as well as Empty.
    ApiReply failed = ApiReply::Read(net::HttpReply{"", "connection refused", 0});
    EXPECT_TRUE(failed.Empty());
    EXPECT_TRUE(failed.TransportFailed());
    // Data gives a null pointer when the member is an array, so a caller must test the pointer
    // before reading from it.
    EXPECT_EQ(ApiReply::Read(net::HttpReply{R"({"status":1,"data":[]})", {}, 200}).Data(), nullptr);
}

TEST_F(WebApiTest, ValuesAreReadThroughTheirTextFormAndNullCountsAsMissing) {
    const json data = json::parse(R"({
        "t_str":"abc", "t_num":1042, "t_bool":true, "t_null":null,
        "i_num":7, "i_str":" 12 ", "i_frac":"3.5", "i_big":"99999999999", "i_float":2.0,
        "a_num":150.5, "a_str":"20.25", "a_bad":"twenty",
        "f_true":true, "f_TRUE":"TRUE", "f_False":"False", "f_one":1, "f_yes":"yes",
        "p_false":false, "p_False":"False", "p_lower":"false", "p_zero":0, "p_text":"no"
    })");
    EXPECT_EQ(ReplyValue::Text(data, "t_str"), "abc");
    EXPECT_EQ(ReplyValue::Text(data, "t_num"), "1042");
    EXPECT_EQ(ReplyValue::Text(data, "t_bool"), std::nullopt);
    EXPECT_EQ(ReplyValue::Text(data, "t_null"), std::nullopt);
    EXPECT_EQ(ReplyValue::Text(data, "absent"), std::nullopt);
    EXPECT_FALSE(ReplyValue::Has(data, "t_null"));

    struct IntCase { const char* key; std::optional<std::int32_t> value; };
    // Spaces around the digits are accepted, so " 12 " gives 12. 99999999999 is above the 32-bit
    // limit of 2147483647 and gives nothing instead of a wrapped value, and 2.0 is refused
    // although its value is whole.
    for (const IntCase& c : {IntCase{"i_num", 7}, IntCase{"i_str", 12}, IntCase{"i_frac", std::nullopt},
                             IntCase{"i_big", std::nullopt}, IntCase{"i_float", std::nullopt}, IntCase{"t_null", std::nullopt}})
        EXPECT_EQ(ReplyValue::Integer(data, c.key), c.value) << c.key;

    struct AmountCase { const char* key; std::optional<float> value; };
    // 150.5 and 20.25 have exact float forms, so plain equality is enough here. A value such as
    // 0.1 would need a tolerance.
    for (const AmountCase& c : {AmountCase{"a_num", 150.5f}, AmountCase{"a_str", 20.25f}, AmountCase{"a_bad", std::nullopt},
                                AmountCase{"t_bool", std::nullopt}})
        EXPECT_EQ(ReplyValue::Amount(data, c.key), c.value) << c.key;

    struct FlagCase { const char* key; std::optional<bool> verified; std::optional<bool> permission; };
    // Flag knows only booleans and their spellings as text, and gives nothing for 1, 0, "yes" or
    // "no". Permission grants whatever is present and not an explicit refusal, so even 0 and "no"
    // come out true. Null gives nothing in both.
    const FlagCase flags[] = {
        {"f_true", true, true},       {"f_TRUE", true, true},       {"f_False", false, false},
        {"f_one", std::nullopt, true}, {"f_yes", std::nullopt, true}, {"p_false", false, false},
        {"p_False", false, false},    {"p_lower", false, true},     {"p_zero", std::nullopt, true},
        {"p_text", std::nullopt, true}, {"t_null", std::nullopt, std::nullopt},
    };
    for (const FlagCase& c : flags) {
        EXPECT_EQ(ReplyValue::Flag(data, c.key), c.verified) << c.key;
        EXPECT_EQ(ReplyValue::Permission(data, c.key), c.permission) << c.key;
    }
}

TEST_F(WebApiTest, EachReaderRequiresItsOwnKeys) {
    using U = UserRecordReader;
    // For each key: does removing it stop the auto sign-in, refresh, login and sign-up readers?
    struct Case {
        const char* key;
        // The positions match the readers array below: auto sign-in, refresh, login, sign-up.
        // Reordering one means reordering the other.
        bool stops[4];
    };
    // As an example, referral_code may be absent at auto sign-in only, total_win is needed by
    // login only, and the three can_ keys are needed by auto sign-in and sign-up.
    const Case cases[] = {
        {"token", {true, true, true, true}},           {"otp_verified", {true, true, true, false}},
        {"email_verified", {true, true, true, false}}, {"username", {true, true, true, true}},
        {"name", {true, true, true, true}},            {"profilepic", {true, true, true, true}},
        {"referral_code", {false, true, true, true}},  {"email", {true, true, true, true}},
        {"mobileno", {true, true, true, true}},        {"numeric_id", {true, true, true, true}},
        {"main_wallet", {true, true, true, true}},     {"win_wallet", {false, true, true, true}},
        {"total_match", {true, true, true, false}},    {"total_win", {false, false, true, false}},
        {"facebook_id", {true, true, true, false}},    {"can_refer", {true, false, false, true}},
        {"can_withdraw", {true, false, false, true}},  {"can_deposit", {true, false, false, true}},
    };
    const U readers[] = {U::AutoLogin, U::Refresh, U::LoginOtp, U::SignUpVerify};
    for (const Case& c : cases) {
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(std::string(c.key) + " reader " + std::to_string(r));
            // A key that is absent and a key that holds null must lead to the same result, so each
            // of the 18 keys is tried both ways with each of the 4 readers, 144 runs in all.
            for (bool asNull : {false, true}) {
                // A fresh record in each run leaves exactly one bad key, so stoppedAt can name no
                // other.
                json record = FullRecord();
                if (asNull) record[c.key] = nullptr;
                else record.erase(c.key);
                UserRecordResult result = StoreUserRecord(record, readers[r]);
                EXPECT_EQ(result.complete, !c.stops[r]);
                if (c.stops[r]) {
                    EXPECT_EQ(result.stoppedAt, c.key);
                }
            }
        }
    }
}

TEST_F(WebApiTest, TheRecordIsStoredInOrderUpToTheFirstBadKey) {
    // The seeded values differ from those in the record, which makes an overwritten value and an
    // untouched one easy to tell apart afterwards.
    GameDefaults::USERNAME("old-user");
    GameDefaults::PHONE("1111");
    GameDefaults::WALLET(5);
    json record = FullRecord();
    record["mobileno"] = json::array();  // wrong form: stops here
    // Storing is not all or nothing. Each key is written as it is reached, so a caller that gets
    // complete == false may already have a new token and user name in place.
    UserRecordResult result = StoreUserRecord(record, UserRecordReader::AutoLogin);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.stoppedAt, "mobileno");
    EXPECT_EQ(GameDefaults::AUTH_KEY(), "KEY-NEW");
    EXPECT_EQ(GameDefaults::USERNAME(), "asha") << "keys before the bad one stay stored";
    EXPECT_EQ(GameDefaults::EMAIL(), "asha@x.in");
    EXPECT_EQ(GameDefaults::PHONE(), "1111") << "the bad key and those after it are not touched";
    EXPECT_FLOAT_EQ(GameDefaults::WALLET(), 5);
    EXPECT_EQ(GameDefaults::USERID(), "");
}

TEST_F(WebApiTest, AutoSignInWithoutOptionalKeysAndWithEmptyTextsKeepsStoredValues) {
    GameDefaults::REFCODE("OLDREF");
    GameDefaults::WINAMOUNT(42.5f);
    GameDefaults::TOTALWINMATCH(9);
    GameDefaults::PROFILEPIC("http://pic/old.png");
    json record = FullRecord();
    record.erase("referral_code");
    record.erase("win_wallet");
    record.erase("total_win");
    // profilepic is required, yet an empty text satisfies the reader. The record completes and the
    // stored picture is kept instead of being cleared.
    record["profilepic"] = "";
    record["otp_verified"] = "TRUE";
    UserRecordResult result = StoreUserRecord(record, UserRecordReader::AutoLogin);
    // The checks below read fields that are filled only as the record is worked through, so the
    // test ends here if the record stopped early.
    ASSERT_TRUE(result.complete) << result.stoppedAt;
    EXPECT_EQ(result.otpVerified, true);
    EXPECT_EQ(GameDefaults::REFCODE(), "OLDREF");
    EXPECT_FLOAT_EQ(GameDefaults::WINAMOUNT(), 42.5f);
    EXPECT_EQ(GameDefaults::TOTALWINMATCH(), 9);
    EXPECT_EQ(GameDefaults::PROFILEPIC(), "http://pic/old.png");
    EXPECT_FLOAT_EQ(GameDefaults::WALLET(), 150.5f);
    EXPECT_EQ(GameDefaults::TOTALMATCH(), 7);
    EXPECT_TRUE(GameDefaults::MOBILE_VERIFIED());
    EXPECT_FALSE(GameDefaults::EMAIL_VERIFIED());
    // JSON false and the text "False" switch a permission off; the text "false" does not.
    EXPECT_EQ(result.canRefer, true);
    EXPECT_EQ(result.canWithdraw, true);
    EXPECT_EQ(result.canDeposit, false);
    EXPECT_EQ(result.facebookId, "");

    // The text "TRUE" passed above, but the number 1 is not a flag, so the same record now stops
    // at this key.
    record["otp_verified"] = 1;
    UserRecordResult stopped = StoreUserRecord(record, UserRecordReader::AutoLogin);
    EXPECT_FALSE(stopped.complete);
    EXPECT_EQ(stopped.stoppedAt, "otp_verified");
}

TEST_F(WebApiTest, DeveloperModeAddsSessionDataAfterTheOperationsFields) {
    for (bool developerMode : {false, true}) {
        for (bool withPicture : {false, true}) {
            SCOPED_TRACE(std::string(developerMode ? "developer" : "normal") + (withPicture ? " multipart" : " form"));
            WebApi api(&http, developerMode);
            net::HttpForm form;
            form.Add("email", "a@b.c").Add("mobile_no", "98765");
            if (withPicture) form.AddFile("profile_pic", "\x89PNG...", "pic.png");
            ApiReply reply = PostAndAnswer(api, "/signup", form, net::HttpReply{R"({"status":"1"})", {}, 200});
            EXPECT_EQ(reply.Status(), 1);
            // Requests pile up over the four passes, so the last one belongs to this pass. The
            // reference stays good because nothing more is sent while it is in use.
            const auto& sent = http.Requests().back();
            EXPECT_EQ(sent.url, "http://api.test/signup");
            EXPECT_EQ(sent.form.HasFiles(), withPicture);
            std::vector<std::string> names;
            for (const auto& field : sent.form.Fields()) names.push_back(field.name);
            // The order matters as well as the content. With both options on, the names are email,
            // mobile_no, profile_pic, session-data.
            std::vector<std::string> expected = {"email", "mobile_no"};
            if (withPicture) expected.push_back("profile_pic");
            if (developerMode) expected.push_back("session-data");
            EXPECT_EQ(names, expected);
            if (developerMode) {
                EXPECT_EQ(*sent.form.Find("session-data"), GameDefaults::SESSION_DATA);
            }
        }
    }
}

TEST_F(WebApiTest, WithoutAClientTheReplyIsEmptyAtOnce) {
    WebApi api(nullptr, false);
    // The starting value has a body, so Empty() can become true only if the co_await really
    // assigned a reply.
    ApiReply received = ApiReply::Read(net::HttpReply{"{}", {}, 200});
    auto operation = [&]() -> engine::Routine { received = co_await api.Post("/auto_login", WebApi::FormWithToken()); };
    runner.Start(operation());
    // No request exists to complete or poll, so a single step must be enough for the routine to
    // finish.
    runner.Step(1);
    EXPECT_TRUE(received.Empty());
}

TEST_F(WebApiTest, TheDeviceBlockComesInEitherOrderAndStoresTheFallbackPushId) {
    engine::DeviceInfo device{"dev-1", "Pixel", "Pixel 7", "Android OS 14", "ARM64", 7680};
    struct Case {
        // The order swaps only the first two names; the other six stay in place.
        DeviceFieldOrder order;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {DeviceFieldOrder::DeviceIdFirst,
         {"device_id", "platform", "onesignal_id", "deviceName", "deviceModel", "os", "processorType", "systemMemorySize"}},
        {DeviceFieldOrder::PlatformFirst,
         {"platform", "device_id", "onesignal_id", "deviceName", "deviceModel", "os", "processorType", "systemMemorySize"}},
    };
    // With no push id stored, the first pass sends "ABC" and also saves it, so the second pass
    // already finds it in the store.
    EXPECT_EQ(GameDefaults::PUSHID(), "");
    for (const Case& c : cases) {
        net::HttpForm form;
        WebApi::AddDeviceFields(form, device, c.order);
        std::vector<std::string> names;
        for (const auto& field : form.Fields()) names.push_back(field.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(*form.Find("platform"), "Android");
        EXPECT_EQ(*form.Find("onesignal_id"), "ABC");
        EXPECT_EQ(*form.Find("systemMemorySize"), "7680");
        EXPECT_EQ(*form.Find("device_id"), "dev-1");
    }
    EXPECT_EQ(GameDefaults::PUSHID(), "ABC");
    // A stored id wins over the fallback.
    GameDefaults::PUSHID("push-77");
    net::HttpForm form;
    WebApi::AddDeviceFields(form, device, DeviceFieldOrder::DeviceIdFirst);
    EXPECT_EQ(*form.Find("onesignal_id"), "push-77");
}

}  // namespace
}  // namespace tolvani
