/*
 * Times the start-up frames and the HTTP calls made in them, up to the sign-in. MeasuredHttpClient
 * wraps another client and keeps the longest single Send or Poll. In SignInProbe a routine notes
 * at the end of a frame whether requests are pending, and Update uses that note in the next frame
 * to decide whether the gap counts, until the one report is made.
 */
#include "app/SignInProbe.h"

#include <algorithm>

#include "engine/App.h"
#include "frontend/TitleScreen.h"
#include "net/HttpClient.h"
#include "engine/Routine.h"
#include "ui/OrvuHud.h"

namespace tolvani {

net::HttpRequestHandle MeasuredHttpClient::Send(net::HttpRequest request, net::HttpReplyHandler onReply) {
    const double start = clock_.Now();
    net::HttpRequestHandle handle = inner_->Send(std::move(request), std::move(onReply));
    longest_ = std::max(longest_, clock_.Now() - start);
    return handle;
}

void MeasuredHttpClient::Poll() {
    const double start = clock_.Now();
    inner_->Poll();
    longest_ = std::max(longest_, clock_.Now() - start);
}

void SignInProbe::Start() { Routines().Start(WatchRequests(), this, "SignInProbe"); }

engine::Routine SignInProbe::WatchRequests() {
    while (!reported_) {
        co_await engine::EndOfFrame();
        net::HttpClient* http = Application().Find<net::HttpClient>();
        requestInFlight_ = http && http->InFlight() > 0;
    }
}

void SignInProbe::Update(double) {
    if (reported_) return;
    engine::App& app = Application();
    const double now = app.Services().clock->Now();
    // requestInFlight_ still describes the end of the last frame, and a negative lastFrame_ means
    // there is no gap yet. Frames at 1.000 and 1.025 give 0.025, which also counts as over 20
    // milliseconds.
    if (lastFrame_ >= 0 && requestInFlight_) {
        const double gap = now - lastFrame_;
        report_.longestRequestFrameSeconds = std::max(report_.longestRequestFrameSeconds, gap);
        ++report_.requestFrames;
        if (gap > 0.020) ++report_.requestFramesOver20Milliseconds;
    }
    lastFrame_ = now;
    if (firstFrame_ < 0) firstFrame_ = now;

    net::HttpClient* http = app.Find<net::HttpClient>();
    TitleScreen* title = TitleScreen::Instance;
    const bool hud = OrvuHud::Instance && OrvuHud::Instance->Shown();
    if (report_.lobbySeconds < 0 && title && title->LobbyUI && title->LobbyUI->ActiveInHierarchy())
        report_.lobbySeconds = now - firstFrame_;
    if (title && title->Session().ISRegistred && title->LobbyUI && title->LobbyUI->ActiveInHierarchy() && !hud) {
        // Stops later updates and lets the loop in WatchRequests end.
        reported_ = true;
        report_.signedInSeconds = now - firstFrame_;
        // With a plain client, or none, the cast gives null and the figure stays 0.
        if (auto* measured = dynamic_cast<MeasuredHttpClient*>(http)) report_.longestHttpCallSeconds = measured->LongestCallSeconds();
        if (onSignedIn_) onSignedIn_(report_);
    }
}

}  // namespace tolvani
