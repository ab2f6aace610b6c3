/*
 * Ties a voice engine to the scene: it creates the engine, passes on joins, leaves and muting,
 * chooses the sound route and logs what the engine reports. Awake publishes the instance and sets
 * up the button and label; Start makes sure Awake has run, then builds the engine from the
 * application's VoiceChatServices. Update polls the engine each time and corrects the route
 * afterwards. When no engine could be made, mRtcEngine stays null and the other calls do without
 * it.
 */
#include "services/VoiceChatManager.h"

#include <cstdlib>
#include <cstring>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Microphone.h"
#include "engine/Platform.h"
#include "services/GameDefaults.h"
#include "tolvani/BuildSettings.h"

namespace tolvani {
namespace {

constexpr engine::Color kUndefinedRed{1, 0, 0, 1};

void Log(const std::string& line) { GameDefaults::MyLog(line); }

}  // namespace

SettingHeadsetDetector::SettingHeadsetDetector() {
    // Read once, at construction, so a later change of the variable has no effect. Only the exact
    // text "1" means plugged in; an unset variable means not plugged.
    const char* setting = std::getenv("TOLVANI_HEADSET");
    plugged_ = setting && std::strcmp(setting, "1") == 0;
}

std::string AppIdLabel(const std::string& appId) {
    if (appId.empty()) return "AppID: UNDEFINED!";
    // Below eight characters the first four and last four would overlap, so none are shown. A
    // longer id such as "abcdefgh1234" gives "abcd********1234", with eight stars whatever its
    // length.
    if (appId.size() < 8) return "AppID: ********";
    return "AppID: " + appId.substr(0, 4) + "********" + appId.substr(appId.size() - 4);
}

VoiceChatManager::VoiceChatManager() : appID(build::kVoiceAppId) {}

VoiceChatManager::~VoiceChatManager() {
    // A manager that woke later may have taken over the instance, and that one must stay
    // reachable.
    if (instance == this) instance = nullptr;
}

void VoiceChatManager::Awake(RoomKind room) {
    // Only the first call counts, so its room decides whether the mute button shows. Start calls
    // with Public; a private room must therefore call Awake with Private before Start runs.
    if (awake_) return;
    awake_ = true;
    instance = this;
    CheckAppId();
    if (muteButton) {
        muteButton->AddListener([this] { MuteButtonTapped(); });
        muteButton->SetActive(room == RoomKind::Private);
    }
}

void VoiceChatManager::Start() {
    Awake(RoomKind::Public);
    engine::App& app = Application();
    // The answer is not awaited; the engine is made below either way.
    if (!app.Device().HasPermission(engine::Microphone::kPermission)) app.Device().RequestPermission(engine::Microphone::kPermission);
    const VoiceChatServices* services = app.Find<VoiceChatServices>();
    // A detector set before Start takes precedence over the one from the services.
    if (!headset && services) headset = services->headset;
    if (!services || !services->makeEngine) {
        Log("voice chat: no voice engine in this build");
        return;
    }
    mRtcEngine = services->makeEngine(appID);
    if (!mRtcEngine) {
        Log("voice chat: the voice engine could not be made");
        return;
    }
    // Callbacks are in place before Start returns, so the first join already has its results
    // reported.
    RegisterCallbacks();
    mRtcEngine->SetLogFilter(VoiceLogFilter::Info);
    mRtcEngine->SetChannelProfile(VoiceChannelProfile::Communication);
}

void VoiceChatManager::Update(double) {
    if (!mRtcEngine) return;
    mRtcEngine->Poll(Application().Time());
    // Tested again because Poll can run callbacks, and one of them might have let the engine go.
    if (mRtcEngine) RouteSound();
}

// The loudspeaker whenever no headset is plugged in; never both.
void VoiceChatManager::RouteSound() {
    // No detector counts as no headset. The engine is called only when its route differs from the
    // wanted one, so a steady state costs no calls: plugged with the speaker on turns it off,
    // unplugged with it off turns it on.
    const bool plugged = headset && headset->IsHeadsetPlugged();
    const bool speaker = mRtcEngine->IsSpeakerphoneEnabled();
    if (plugged && speaker) mRtcEngine->SetEnableSpeakerphone(false);
    else if (!plugged && !speaker) mRtcEngine->SetEnableSpeakerphone(true);
}

void VoiceChatManager::JoinChannel(const std::string& userToken, const std::string& chanelName, std::uint32_t userId) {
    // The channel and user id are logged, but the token is left out.
    Log("voice chat: join channel " + chanelName + " as " + std::to_string(userId));
    if (!mRtcEngine) return;
    const int result = mRtcEngine->JoinChannel(userToken, chanelName, kInfoText, userId);
    // A nonzero result is an immediate refusal. Zero means only that the attempt was accepted;
    // onJoinChannelSuccess reports the join itself.
    if (result != 0) Log("voice chat: join refused: " + mRtcEngine->GetErrorDescription(result));
}

void VoiceChatManager::LeaveChannel() {
    Log("voice chat: leave channel");
    if (mRtcEngine) mRtcEngine->LeaveChannel();
}

void VoiceChatManager::MuteButtonTapped() {
    // Flipped first, since the sprite and the engine call below both use the new value. Without an
    // engine the button still changes its look.
    isMicOn = !isMicOn;
    if (muteButton) muteButton->sprite = isMicOn ? muteSprite : unMuteSprite;
    if (mRtcEngine) mRtcEngine->EnableLocalAudio(isMicOn);
}

std::string VoiceChatManager::getSdkVersion() const { return mRtcEngine ? mRtcEngine->GetSdkVersion() : std::string(); }

void VoiceChatManager::CheckAppId() {
    // The cast gives null both when the node is absent and when it is not a Text, so scenes
    // without the label are simply skipped.
    engine::Text* label = dynamic_cast<engine::Text*>(OwnerScene().Root().FindDescendant("AppIDText"));
    if (!label) return;
    label->text = AppIdLabel(appID);
    if (appID.empty()) label->color = kUndefinedRed;
}

// The callbacks only write to the development log, so their text is made only while it is on.
void VoiceChatManager::RegisterCallbacks() {
    VoiceEngineCallbacks callbacks;
    callbacks.onJoinChannelSuccess = [this](const std::string& channel, std::uint32_t uid, int) {
        if (engine::Log::Enabled()) Log("joinChannel callback uid: " + std::to_string(uid) + ", channel: " + channel + ", version: " + getSdkVersion());
    };
    callbacks.onLeaveChannel = [this](const VoiceCallStats& stats) {
        if (engine::Log::Enabled()) Log("onLeaveChannel callback duration " + std::to_string(stats.durationSeconds) + ", tx: " + std::to_string(stats.txBytes) +
            ", rx: " + std::to_string(stats.rxBytes) + ", tx kbps: " + std::to_string(stats.txKbps) +
            ", rx kbps: " + std::to_string(stats.rxKbps));
        // This runs whether or not the log is on: leaving a channel switches the microphone off.
        // Going through MuteButtonTapped keeps the flag, the sprite and the engine in step, and
        // the test keeps an already muted microphone from being switched on.
        if (isMicOn) MuteButtonTapped();
    };
    callbacks.onUserJoined = [](std::uint32_t uid, int elapsed) {
        if (engine::Log::Enabled()) Log("onUserJoined uid: " + std::to_string(uid) + " elapsed: " + std::to_string(elapsed));
    };
    callbacks.onUserOffline = [](std::uint32_t uid, int reason) {
        if (engine::Log::Enabled()) Log("onUserOffline uid: " + std::to_string(uid) + " reason: " + std::to_string(reason));
    };
    callbacks.onVolumeIndication = [](const std::vector<VoiceSpeakerVolume>& speakers, int total) {
        if (engine::Log::Enabled()) Log("onVolumeIndication speakers: " + std::to_string(speakers.size()) + " total: " + std::to_string(total));
    };
    callbacks.onUserMuted = [](std::uint32_t uid, bool muted) {
        if (engine::Log::Enabled()) Log("onUserMuted uid: " + std::to_string(uid) + (muted ? " muted" : " unmuted"));
    };
    callbacks.onWarning = [this](int code, const std::string& message) {
        if (engine::Log::Enabled()) Log("warning: " + std::to_string(code) + " " + message + " (" + mRtcEngine->GetErrorDescription(code) + ")");
    };
    callbacks.onError = [this](int code, const std::string& message) {
        if (engine::Log::Enabled()) Log("error: " + std::to_string(code) + " " + message + " (" + mRtcEngine->GetErrorDescription(code) + ")");
    };
    callbacks.onRtcStats = [](const VoiceCallStats& stats) {
        if (engine::Log::Enabled()) Log("onRtcStats users: " + std::to_string(stats.users) + " tx: " + std::to_string(stats.txBytes) + " rx: " + std::to_string(stats.rxBytes));
    };
    callbacks.onAudioRouteChanged = [](VoiceAudioRoute route) {
        // A route other than speakerphone or headset is logged as earpiece.
        if (engine::Log::Enabled()) Log("onAudioRouteChanged: " + std::string(route == VoiceAudioRoute::Speakerphone ? "speakerphone" : route == VoiceAudioRoute::Headset ? "headset" : "earpiece"));
    };
    // The client never renews its token; the request is only noted.
    callbacks.onRequestToken = [] { if (engine::Log::Enabled()) Log("onRequestToken"); };
    // These two lines are fixed text, so they skip the check that spares the others from building
    // strings.
    callbacks.onConnectionInterrupted = [] { Log("onConnectionInterrupted"); };
    callbacks.onConnectionLost = [] { Log("onConnectionLost"); };
    mRtcEngine->SetCallbacks(std::move(callbacks));
}

}  // namespace tolvani
