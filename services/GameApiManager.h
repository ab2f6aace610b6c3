#pragma once
// Sign-in through the outside identity service with the authorization-code flow: the service's
// login page sends the user back with a redirect URL carrying a one-time code, which is exchanged
// for tokens at "/auth/token". Results go into one text label of the scene.
//
// Beyond the plain flow, every sign-in carries a random state and a PKCE challenge (S256): a
// redirect whose state is not the one this sign-in made is refused and nothing is sent, and the
// exchange sends the matching verifier. Each state is good for one redirect. The token reply is
// kept in memory for the profile request and is never shown or logged. Frame thread only.

#include <string>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"
#include "net/HttpClient.h"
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

    // The address of the service's login page for a new sign-in (a new state and PKCE pair);
    // the platform opens it in the browser.
    std::string BeginSignIn();
    void GetRequestTokan(const std::string& Url);
    engine::Routine LoadRequerst(std::string Url);
    void Action_GetUserProfile();

    // The code the redirect carries: the value of its "code" parameter, decoded; empty when it
    // has none (an "error" redirect, no query).
    static std::string CodeOf(const std::string& url);

    bool SignedIn() const { return !accessToken_.empty(); }

    engine::Weak<engine::Text> text;

private:
    engine::Routine GetProfile();
    void Show(const std::string& message);
    void Append(const std::string& message);

    net::HttpClient& http_;
    IdentitySettings settings_;
    std::string pendingState_;
    std::string pendingVerifier_;
    std::string accessToken_;
};

}  // namespace tolvani
