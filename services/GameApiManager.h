#pragma once
// Sign-in through the outside identity service with the authorization-code flow: the service's
// login page sends the user back with a redirect URL carrying a one-time code, which is exchanged
// for tokens at "/auth/token". Results go into one text label of the scene.
//
// Beyond the plain flow, every sign-in carries a random state and a PKCE challenge (S256): a
// redirect whose state is not the one this sign-in made is refused and nothing is sent, and the
// exchange sends the matching verifier. Each state is good for one redirect. The token reply is
// kept in memory for the profile request and is never shown or logged. Frame thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"
#include "net/HttpClient.h"
#include "net/LoopbackRedirect.h"
#include "tolvani/BuildSettings.h"

namespace tolvani {

struct IdentitySettings {
    std::string baseUrl = build::kIdentityUrl;  // ends in "/"
    std::string clientId = build::kIdentityClientId;
    std::string redirectUri = build::kIdentityRedirectUri;
};

class GameApiManager : public engine::Behaviour {
public:
    static inline GameApiManager* Instance = nullptr;

    GameApiManager(net::HttpClient& http, IdentitySettings settings = {});
    ~GameApiManager() override;

    void Start() override;
    void Update(double deltaSeconds) override;

    // The address of the service's login page for a new sign-in (a new state and PKCE pair)
    // whose redirect comes back to the registered redirect URI; the caller hands it over.
    std::string BeginSignIn();
    // The desktop's sign-in: the redirect comes back to a loopback port of this app, which hands
    // it to GetRequestTokan by itself. Empty when no port could be had.
    std::string BeginLoopbackSignIn();
    // Opens the loopback sign-in's login page in the system browser.
    void Action_SignIn();
    void GetRequestTokan(const std::string& Url);
    engine::Routine LoadRequerst(std::string Url);
    void Action_GetUserProfile();

    // The code the redirect carries: the value of its "code" parameter, decoded; empty when it
    // has none (an "error" redirect, no query).
    static std::string CodeOf(const std::string& url);

    bool SignedIn() const { return !accessToken_.empty(); }
    // For the web API, which asks the service itself who the token belongs to.
    const std::string& AccessToken() const { return accessToken_; }
    std::string ProfileUrl() const { return settings_.baseUrl + "Profile/basicinfo"; }
    // Runs after each successful exchange (the Facebook sign-in goes on from there).
    std::function<void()> onSignedIn;
    // Runs when a sign-in ends without a token: the user refused, the redirect was not this
    // sign-in's, the exchange failed, or no local port could be had.
    std::function<void()> onFailed;

    engine::Weak<engine::Text> text;

private:
    engine::Routine GetProfile();
    void Show(const std::string& message);
    void Failed();
    void Append(const std::string& message);
    std::string LoginPage(const std::string& redirectUri);

    net::HttpClient& http_;
    IdentitySettings settings_;
    std::string pendingState_;
    std::string pendingVerifier_;
    std::string pendingRedirectUri_;
    std::unique_ptr<net::LoopbackRedirect> loopback_;
    std::string accessToken_;
};

}  // namespace tolvani
