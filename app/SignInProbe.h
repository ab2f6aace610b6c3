#pragma once
// For the start-up benchmark: watches the frames until the title screen is signed in (the lobby
// shown, the registration on the match connection acknowledged, no loading indicator), then
// reports once. Frame gaps are measured on the app's clock; a frame counts as one "with a
// request" when a web request was in flight at the end of the frame before it.

#include <functional>
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Clock.h"
#include "engine/Routine.h"
#include "net/HttpClient.h"

namespace tolvani {

// The app-wide HTTP client with the time each call takes on the frame thread measured: what a
// request itself costs the frame (posting, and delivering replies in Poll).
class MeasuredHttpClient final : public net::HttpClient {
public:
    MeasuredHttpClient(std::unique_ptr<net::HttpClient> inner, const engine::Clock& clock)
        : inner_(std::move(inner)), clock_(clock) {}
    net::HttpRequestHandle Send(net::HttpRequest request, net::HttpReplyHandler onReply) override;
    void Poll() override;
    std::size_t InFlight() const override { return inner_->InFlight(); }
    double LongestCallSeconds() const { return longest_; }

private:
    std::unique_ptr<net::HttpClient> inner_;
    const engine::Clock& clock_;
    double longest_ = 0;
};

class SignInProbe : public engine::Behaviour {
public:
    struct Report {
        double longestRequestFrameSeconds = 0;
        int requestFrames = 0;
        int requestFramesOver20Milliseconds = 0;
        double longestHttpCallSeconds = 0;
        // From the first frame to the lobby shown (the sign-in reply handled), on the app's clock.
        double lobbySeconds = -1;
        double signedInSeconds = -1;
    };
    explicit SignInProbe(std::function<void(const Report&)> onSignedIn) : onSignedIn_(std::move(onSignedIn)) {}

    void Start() override;
    void Update(double deltaSeconds) override;

private:
    engine::Routine WatchRequests();

    std::function<void(const Report&)> onSignedIn_;
    Report report_;
    double lastFrame_ = -1;
    double firstFrame_ = -1;
    bool requestInFlight_ = false;
    bool reported_ = false;
};

}  // namespace tolvani
