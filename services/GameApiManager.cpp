#include "services/GameApiManager.h"

#include <nlohmann/json.hpp>

#include "net/Pkce.h"
#include "net/UrlQuery.h"
#include "engine/App.h"
#include "engine/Platform.h"
#include "services/GameDefaults.h"

namespace tolvani {
namespace {

// A token reply is a few hundred bytes; a profile a few kilobytes.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

// A request that failed outright has its own error text; otherwise the status is the only reason
// to give, so 404 reads "HTTP 404".
std::string ErrorText(const net::HttpReply& reply) {
    if (reply.Failed()) return reply.error;
    return "HTTP " + std::to_string(reply.status);
}

bool Succeeded(const net::HttpReply& reply) { return !reply.Failed() && reply.status >= 200 && reply.status < 300; }

// Encodes one value by building a form with the single field "v" and cutting the two characters
// "v=" off the front: "v=abc" gives "abc".
std::string FormEncode(const std::string& text) {
    net::HttpForm form;
    form.Add("v", text);
    const std::string encoded = form.UrlEncoded();
    return encoded.substr(2);
}

}  // namespace

GameApiManager::GameApiManager(net::HttpClient& http, IdentitySettings settings)
    : http_(http), settings_(std::move(settings)) {
    // Paths are appended directly, as in baseUrl + "auth/token", so the base must end in a slash.
    if (!settings_.baseUrl.empty() && settings_.baseUrl.back() != '/') settings_.baseUrl += '/';
}

GameApiManager::~GameApiManager() {
    // Only the registered manager clears the pointer; destroying another one leaves Instance as it
    // is.
    if (Instance == this) Instance = nullptr;
}

void GameApiManager::Start() {
    if (!Instance) Instance = this;
}

// Each call overwrites the pending values, so a redirect from an earlier login page no longer
// matches. Only the challenge goes into the address; the verifier stays here until the exchange.
std::string GameApiManager::LoginPage(const std::string& redirectUri) {
    const net::PkcePair pkce = net::MakePkcePair();
    pendingState_ = net::RandomUrlToken();
    pendingVerifier_ = pkce.verifier;
    pendingRedirectUri_ = redirectUri;
    return settings_.baseUrl + "login?response_type=code&client_id=" + FormEncode(settings_.clientId) +
           "&redirect_uri=" + FormEncode(redirectUri) + "&state=" + pendingState_ +
           "&code_challenge=" + pkce.challenge + "&code_challenge_method=S256";
}

std::string GameApiManager::BeginSignIn() {
    // Drops a listener left from a loopback sign-in, so Update stops polling for it.
    loopback_.reset();
    return LoginPage(settings_.redirectUri);
}

std::string GameApiManager::BeginLoopbackSignIn() {
    loopback_ = std::make_unique<net::LoopbackRedirect>();
    if (!loopback_->Listen()) {
        loopback_.reset();
        Show("Error  : no local port for the sign-in");
        Failed();
        return {};
    }
    return LoginPage(loopback_->RedirectUri());
}

void GameApiManager::Action_SignIn() {
    const std::string page = BeginLoopbackSignIn();
    if (!page.empty()) Application().Device().OpenBrowser(page);
}

void GameApiManager::Update(double) {
    if (!loopback_) return;
    if (auto redirect = loopback_->Poll()) {
        // One redirect ends the listening; later frames return at the first check.
        loopback_.reset();
        GetRequestTokan(*redirect);
    }
}

std::string GameApiManager::CodeOf(const std::string& url) { return net::QueryValue(url, "code").value_or(std::string()); }

void GameApiManager::GetRequestTokan(const std::string& Url) { Routines().Start(LoadRequerst(Url), this, "LoadRequerst"); }

engine::Routine GameApiManager::LoadRequerst(std::string Url) {
    const std::string code = CodeOf(Url);
    if (code.empty()) {
        Failed();
        co_await engine::Seconds(1);
        co_return;
    }
    // The redirect must answer the sign-in this app started, and only once.
    const std::string state = net::QueryValue(Url, "state").value_or(std::string());
    const bool expected = !pendingState_.empty() && state == pendingState_;
    const std::string verifier = pendingVerifier_;
    const std::string redirectUri = pendingRedirectUri_;
    pendingState_.clear();
    pendingVerifier_.clear();
    pendingRedirectUri_.clear();
    if (!expected) {
        Show("Error  : the sign-in answer does not belong to this sign-in");
        Failed();
        co_await engine::Seconds(1);
        co_return;
    }
    net::HttpForm form;
    form.Add("grant_type", "authorization_code");
    form.Add("client_id", settings_.clientId);
    form.Add("code", code);
    form.Add("redirect_uri", redirectUri);
    form.Add("code_verifier", verifier);
    net::HttpRequest request = net::HttpRequest::Post(settings_.baseUrl + "auth/token", std::move(form));
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.maxBodyBytes = kMaxReplyBytes;
    const net::HttpReply reply = co_await http_.Fetch(std::move(request));
    if (!Succeeded(reply)) {
        Show("Error  : " + ErrorText(reply));
        Failed();
    } else {
        const nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
        if (body.is_object() && body.contains("access_token") && body["access_token"].is_string())
            accessToken_ = body["access_token"].get<std::string>();
        Append("\nData : ");
        if (accessToken_.empty()) Failed();
        else if (onSignedIn) onSignedIn();
    }
    co_await engine::Seconds(1);
}

void GameApiManager::Action_GetUserProfile() { Routines().Start(GetProfile(), this, "GetProfile"); }

engine::Routine GameApiManager::GetProfile() {
    net::HttpRequest request = net::HttpRequest::Get(ProfileUrl());
    // The profile is the signed-in user's own: the service wants the access token for it.
    if (!accessToken_.empty()) request.headers.emplace_back("Authorization", "Bearer " + accessToken_);
    request.maxBodyBytes = kMaxReplyBytes;
    const net::HttpReply reply = co_await http_.Fetch(std::move(request));
    if (!Succeeded(reply)) Show("Error  : " + ErrorText(reply));
    else Show("Prifole Info : " + reply.body);
}

void GameApiManager::Show(const std::string& message) {
    if (auto* label = text.Get()) label->text = message;
}

void GameApiManager::Failed() {
    if (onFailed) onFailed();
}

void GameApiManager::Append(const std::string& message) {
    if (auto* label = text.Get()) label->text += message;
}

}  // namespace tolvani
