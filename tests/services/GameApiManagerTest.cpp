// GameApiManager against a scripted HTTP client: which code a redirect yields, the state check,
// the token request's fields and the label texts.

#include "services/GameApiManager.h"

#include <gtest/gtest.h>

#include "engine/LogMasking.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeHttpClient.h"
#include "net/Pkce.h"
#include "net/UrlQuery.h"

namespace tolvani {
namespace {

// Parameter names must match whole, so "xcode" does not count as "code", and the fragment after
// "#" is not part of the value. An empty expected text stands for no code, whether the parameter
// is absent or has no value.
TEST(GameApiManagerCode, TheRedirectQueryIsParsedIntoItsParameters) {
    struct Case {
        const char* url;
        const char* code;
    } cases[] = {
        {"tolvani://auth/callback?code=abc", "abc"},
        {"tolvani://auth/callback?code=abc&state=x", "abc"},  // not "abc&state"
        {"tolvani://auth/callback?state=x&code=abc", "abc"},
        {"tolvani://auth/callback?state=x", ""},
        {"tolvani://auth/callback?error=access_denied", ""},
        {"tolvani://auth/callback", ""},
        {"tolvani://auth/callback?code", ""},
        {"tolvani://auth/callback?code=a%2Fb%3D%3D&state=x", "a/b=="},
        {"tolvani://auth/callback?code=a+b%zz", "a b%zz"},
        {"tolvani://auth/callback?code=abc#fragment", "abc"},
        {"tolvani://auth/callback?xcode=1&code=2", "2"},
    };
    // Values are decoded after the split: "a%2Fb%3D%3D" becomes "a/b==", and "a+b%zz" becomes "a
    // b%zz", because a plus is a space and an escape without hex digits stays as it is.
    for (const Case& c : cases) EXPECT_EQ(GameApiManager::CodeOf(c.url), c.code) << c.url;
}

TEST(GameApiManagerCode, PkceChallengeIsTheS256OfTheVerifier) {
    // Known answer worked out with Node's crypto (sha256, then base64url), as the service checks it.
    EXPECT_EQ(net::ChallengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFXnZkM"), "VZrfMnLJJ_8_4GMSz1twfFKrXYkWWXl0QO0iEBi2FGY");
    EXPECT_EQ(net::ChallengeFor("a"), "ypeBEsobvcr6wjGzmiPcTaeG7_gUfE5yuYB3ha_uSLs");
    const net::PkcePair a = net::MakePkcePair();
    const net::PkcePair b = net::MakePkcePair();
    // 43 characters is the shortest verifier PKCE allows, and the length of 32 bytes in base64url
    // without padding: 256 bits at 6 bits a character round up to 43.
    EXPECT_EQ(a.verifier.size(), 43u);
    EXPECT_NE(a.verifier, b.verifier);
}

class GameApiManagerTest : public ::testing::Test {
protected:
    // The scene builder fills in the label and the manager while scene 0 loads, so both pointers
    // are set before a test body runs. The elements belong to the scene; the fixture only points
    // at them.
    GameApiManagerTest() {
        app.Application().RegisterScene(0, [this](engine::Scene& scene) {
            label = scene.Root().Add<engine::Text>("Result", "", 30);
            manager = scene.Root().Add<engine::Element>("GameApiManager")
                          ->AddBehaviour<GameApiManager>(http, IdentitySettings{"https://id.test", "27", "tolvani://auth/callback"});
            manager->text = label;
        });
        app.Application().Start(0);
        app.RunFrame();
    }
    // The state this sign-in put into its login address.
    std::string SignInState() { return net::QueryValue(manager->BeginSignIn(), "state").value_or(""); }
    // The fake client delivers a reply in Poll, and the frame after it lets the manager go on.
    // Five rounds leave room for work spread over several frames, so call this before reading the
    // label or the requests.
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            http.Poll();
            app.RunFrame();
        }
    }

    // Declared before the app because members are destroyed in reverse order: the manager inside
    // the app was given this client and must go first.
    net::FakeHttpClient http;
    engine::HeadlessApp app;
    engine::Text* label = nullptr;
    GameApiManager* manager = nullptr;
};

TEST_F(GameApiManagerTest, TheCodeIsExchangedWithTheFieldsInOrderAndTheReplyIsNotShown) {
    const std::string login = manager->BeginSignIn();
    for (const char* part : {"client_id=27", "code_challenge_method=S256", "response_type=code"})
        EXPECT_NE(login.find(part), std::string::npos) << part;
    // State and challenge are made anew for each sign-in, so the test cannot know them beforehand
    // and reads them out of the login address.
    const std::string state = net::QueryValue(login, "state").value_or("");
    const std::string challenge = net::QueryValue(login, "code_challenge").value_or("");
    // The reply has to be scripted before the redirect is handed over. Its three parts are the
    // body, the transport error and the HTTP status.
    http.Script("/auth/token", {R"({"access_token":"tok-secret-1","token_type":"Bearer"})", "", 200});
    manager->GetRequestTokan("tolvani://auth/callback?code=abc&state=" + state);
    Settle();
    const auto* sent = http.Last("/auth/token");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->url, "https://id.test/auth/token");
    std::vector<std::string> names;
    for (const auto& field : sent->form.Fields()) names.push_back(field.name);
    // Comparing the whole list fixes the order of the fields and also fails on an extra one.
    EXPECT_EQ(names, (std::vector<std::string>{"grant_type", "client_id", "code", "redirect_uri", "code_verifier"}));
    EXPECT_EQ(*sent->form.Find("code"), "abc");
    // The login address carries only the challenge and the token request only the verifier.
    // Hashing the one into the other proves that both come from the same pair, which is what the
    // identity service checks.
    EXPECT_EQ(net::ChallengeFor(*sent->form.Find("code_verifier")), challenge);
    // The label keeps its prefix but not the reply, since the reply contains the access token.
    EXPECT_EQ(label->text, "\nData : ");
    EXPECT_EQ(engine::MaskPayload(R"({"access_token":"tok-secret-1"})").find("tok-secret-1"), std::string::npos);

    http.Script("/Profile/basicinfo", {R"({"name":"Meera"})", "", 200});
    manager->Action_GetUserProfile();
    Settle();
    const auto* profile = http.Last("/Profile/basicinfo");
    ASSERT_NE(profile, nullptr);
    // The token from the exchange above must have been kept, as it is the only header sent with
    // the profile request. Unlike the token reply, the profile body is then shown in the label.
    EXPECT_EQ(profile->headers, (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer tok-secret-1"}}));
    EXPECT_EQ(label->text, R"(Prifole Info : {"name":"Meera"})");
}

TEST_F(GameApiManagerTest, NothingIsSentWithoutACodeOrForAStateThisSignInDidNotMake) {
    struct Case {
        std::string query;
        const char* label;
    };
    // The first two cases carry this state, but the loop starts a newer sign-in before using them,
    // so it is already out of date. Their empty label shows that a missing code ends the call
    // quietly, before a wrong state would be reported.
    const std::string state = SignInState();
    const Case cases[] = {
        {"error=access_denied&state=" + state, ""},
        {"state=" + state, ""},
        {"code=abc&state=forged", "Error  : the sign-in answer does not belong to this sign-in"},
        {"code=abc", "Error  : the sign-in answer does not belong to this sign-in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        label->text.clear();
        SignInState();  // each case answers a sign-in of its own, with another state
        manager->GetRequestTokan("tolvani://auth/callback?" + c.query);
        Settle();
        // The request list is not cleared between cases, so this covers all the cases run so far.
        EXPECT_TRUE(http.Requests().empty());
        EXPECT_EQ(label->text, c.label);
    }
    // A state is good for one redirect: the same redirect twice sends once.
    const std::string fresh = SignInState();
    http.Script("/auth/token", {"{}", "", 200});
    manager->GetRequestTokan("tolvani://auth/callback?code=abc&state=" + fresh);
    Settle();
    manager->GetRequestTokan("tolvani://auth/callback?code=abc&state=" + fresh);
    Settle();
    // The refused cases sent nothing, the first redirect sent one request and its repetition none,
    // which makes 1 in total.
    EXPECT_EQ(http.Requests().size(), 1u);
}

TEST_F(GameApiManagerTest, ErrorsShowInTheLabel) {
    struct Case {
        net::HttpReply reply;
        const char* label;
    } cases[] = {
        {{"", "Couldn't connect to server", 0}, "Error  : Couldn't connect to server"},
        {{R"({"error":"invalid_grant"})", "", 400}, "Error  : HTTP 400"},
    };
    // A reply without a connection has status 0 and shows its transport error as text. A status of
    // 400 comes without such a text, so the label is built from the number and the error body is
    // left out.
    for (const Case& c : cases) {
        label->text.clear();
        http.Script("/auth/token", c.reply);
        // Every round needs its own sign-in, because the state of the round before was used up by
        // its redirect.
        manager->GetRequestTokan("tolvani://auth/callback?code=abc&state=" + SignInState());
        Settle();
        EXPECT_EQ(label->text, c.label);
        EXPECT_FALSE(manager->SignedIn());
    }
}

}  // namespace
}  // namespace tolvani
