#include "app/AppSetup.h"

#include <filesystem>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "frontend/Splash.h"
#include "frontend/TitleScene.h"
#include "net/CurlHttpClient.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "net/NetworkLoop.h"
#include "net/WebSocketTransport.h"
#include "offline/OfflineBoardScene.h"
#include "online/AutoPlayer.h"
#include "online/MatchReplay.h"
#include "online/OnLineGameManager.h"
#include "services/CheckInternet.h"
#include "services/GameDefaults.h"
#include "services/GameApiManager.h"
#include "services/IPManager.h"
#include "services/PushManager.h"
#include "services/RelayVoiceEngine.h"
#include "services/StandInPushService.h"
#include "services/SecurePrefs.h"
#include "services/SoundManager.h"
#include "ui/Toast.h"
#include "ui/UiKit.h"
#include "wallet/RecordsPanels.h"

namespace tolvani {
namespace {

// Tells the match connection when the app comes back from the background, so that a connection
// that died meanwhile is noticed at once instead of at the next missed ping.
class ConnectionResumeWatch : public engine::Behaviour {
public:
    explicit ConnectionResumeWatch(net::MatchConnection& connection) : connection_(connection) {}
    void OnApplicationPause(bool paused) override {
        if (!paused) connection_.OnResume();
    }

private:
    net::MatchConnection& connection_;
};

// The one I/O loop of the Socket.IO connections, polled by the frame loop before their clients.
// Its pollers hold it as well: pollers go after the app-wide objects, so the loop outlives every
// connection made on it.
net::NetworkLoop& OpenNetworkLoop(engine::App& app) {
    auto loop = std::make_shared<net::NetworkLoop>();
    app.AddPoller([loop] { loop->Poll(); });
    // Between frames only the loop runs: pings are answered, what arrives waits in the backlogs.
    app.AddIdlePoller([loop] { loop->Poll(); });
    return app.Keep(loop);
}

// The one connection to the match server, in the app root for the whole run.
void OpenMatchConnection(engine::App& app, net::NetworkLoop& loop) {
    net::SocketIoOptions options;
    options.url = GameDefaults::SOCKETURL();
    auto connection = std::make_shared<net::MatchConnection>(net::CreateSocketIoClient(options, *app.Services().clock, loop));
    connection->EnsureConnected();
    net::MatchConnection* kept = &app.Keep(connection);
    app.AddPoller([kept] { kept->Poll(); });
    app.Persistent().Root().Add<engine::Element>("MatchConnection")->AddBehaviour<ConnectionResumeWatch>(*kept);
}

// The app-wide HTTP client, in the app root for the whole run and polled every frame, so every
// scene can post forms and download pictures. A client kept before (a test's fake) is used as it is.
void OpenHttpClient(engine::App& app) {
    net::HttpClient* http = app.Find<net::HttpClient>();
    if (!http) http = &app.Keep<net::HttpClient>(std::make_shared<net::CurlHttpClient>());
    app.AddPoller([http] { http->Poll(); });
}

// The push service and its manager, in the app root for the whole run. The manager starts the
// service with the root's first frame.
void StartPush(engine::App& app, net::NetworkLoop& loop, const std::string& pushUrl) {
    net::SocketIoOptions options;
    options.url = StandInPushService::SocketUrlFor(pushUrl);
    auto service = std::make_shared<StandInPushService>(pushUrl, *app.Find<net::HttpClient>(),
                                                        net::CreateSocketIoClient(options, *app.Services().clock, loop), app.Device());
    StandInPushService* kept = &app.Keep(service);
    app.AddPoller([kept] { kept->Poll(); });
    engine::App* owner = &app;
    app.Persistent().Root().Add<engine::Element>("PushManager")->AddBehaviour<PushManager>(
        *kept, [owner](const std::string& text) { Toast::Show(*owner, text); });
}

// The online board's voice chat talks to the voice relay; a test may have kept its own engine.
void InstallVoice(engine::App& app, const std::string& relayUrl) {
    if (app.Find<VoiceChatServices>()) return;
    auto voice = std::make_shared<VoiceChatServices>();
    voice->headset = std::make_shared<SettingHeadsetDetector>();
    voice->makeEngine = [&app, relayUrl](const std::string& appId) -> std::unique_ptr<VoiceEngine> {
        return std::make_unique<RelayVoiceEngine>(appId, relayUrl, app.Mic(), app.Audio(), app.Device());
    };
    app.Keep(voice);
}

}  // namespace

void InstallApp(engine::App& app, const AppOptions& options) {
    const std::string deviceId = app.Services().device.uniqueIdentifier;
    SecurePrefs::Attach(&app.Store(), [deviceId] { return deviceId; });
    if (!options.apiUrl.empty()) GameDefaults::SetAPIURL(options.apiUrl);
    if (!options.socketUrl.empty()) GameDefaults::SetSOCKETURL(options.socketUrl);
    Splash::keepDevelopmentLog = options.developmentLog;

    app.Keep(std::make_shared<SoundManager>(app.Audio(), app.Persistent().Routines(), app.Store()));
    // Below the loading indicator and the toasts, above every scene.
    if (!CheckInternet::Instance) CheckInternet::Create(app.Persistent().Root());
    InstallUiKit(app);
    OpenHttpClient(app);
    // A replay plays the match server itself (InstallReplay) and needs no push service.
    if (!options.replay) {
        net::NetworkLoop& loop = OpenNetworkLoop(app);
        OpenMatchConnection(app, loop);
        StartPush(app, loop, options.pushUrl.empty() ? std::string(build::kPushUrl) : options.pushUrl);
        // The last online match stays in the data folder, to be verified or replayed.
        if (!app.Services().dataDirectory.empty())
            OnLineGameManager::matchLogPath = (std::filesystem::path(app.Services().dataDirectory) / "last-match.log").string();
    }
    InstallVoice(app, options.voiceUrl.empty() ? std::string(build::kVoiceUrl) : options.voiceUrl);
    // The outside identity sign-in, which the title screen's Facebook button uses.
    IdentitySettings identity;
    if (!options.identityUrl.empty()) identity.baseUrl = options.identityUrl;
    app.Persistent().Root().Add<engine::Element>("GameApiManager")->AddBehaviour<GameApiManager>(*app.Find<net::HttpClient>(), identity);

    // Bench-only: the app root outlives the board scenes, so one player serves every match.
    if (options.autoplay) app.Persistent().Root().Add<engine::Element>("AutoPlayer")->AddBehaviour<AutoPlayer>();

    app.RegisterScene(
        0,
        [](engine::Scene& scene) {
            BuildSplashScene(scene);
            // The interfaces at every (re)start go to the development log.
            scene.Root().Add<engine::Element>("IPManager")->AddBehaviour<IPManager>();
        }, {"splash/background", "splash/logo", "common/bar_fill", "common/rounded_bar"});
    app.RegisterScene(1, BuildTitleSceneWithWallet, WalletTitleSceneSprites());
    app.RegisterScene(2, BuildOfflineBoardScene, OfflineBoardSprites());
    app.RegisterScene(3, BuildOnlineBoardScene, OfflineBoardSprites());
}

MatchReplay& InstallReplay(engine::App& app, std::vector<MatchLogEntry> entries, double speed) {
    OnLineGameManager::matchLogPath.clear();
    auto fake = std::make_unique<net::FakeSocketIoClient>(*app.Services().clock);
    net::FakeSocketIoClient& server = *fake;
    auto connection = std::make_shared<net::MatchConnection>(std::move(fake));
    connection->EnsureConnected();
    net::MatchConnection* kept = &app.Keep(connection);
    app.AddPoller([kept] { kept->Poll(); });
    MatchReplay::PrepareBoard(entries);
    return *app.Persistent().Root().Add<engine::Element>("MatchReplay")->AddBehaviour<MatchReplay>(std::move(entries), server, speed);
}

void UninstallApp() {
    OnLineGameManager::matchLogPath.clear();
    SecurePrefs::Attach(nullptr, {});
}

}  // namespace tolvani
