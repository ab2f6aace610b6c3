#pragma once
// Voice chat on the online board: players of a private room talk to each other. The component
// starts the voice engine when the board starts, joins the room's channel with the access token
// the match server handed out, leaves it when a player leaves, switches the microphone with the
// mute button and keeps the sound on the loudspeaker whenever no headset is plugged in.
//
// The engine comes from the app's VoiceChatServices (the relay engine in the game, a fake in
// tests); without one the board runs without voice. Every engine callback only writes a line to
// the development log, except the leave callback, which also switches the microphone off. The
// token never appears in a log line.
//
// Frame thread only. The engine is destroyed with the component (the board's scene), which also
// ends any call the board left open.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "services/VoiceEngine.h"

namespace tolvani {

class VoiceChatManager : public engine::Behaviour {
public:
    static constexpr const char* kInfoText = "Tolvani Voice Chat";

    VoiceChatManager();
    ~VoiceChatManager() override;
    VoiceChatManager(const VoiceChatManager&) = delete;
    VoiceChatManager& operator=(const VoiceChatManager&) = delete;

    engine::Button* muteButton = nullptr;
    std::unique_ptr<VoiceEngine> mRtcEngine;
    std::string appID;
    static inline VoiceChatManager* instance = nullptr;
    bool isMicOn = true;
    std::string muteSprite = "board/mic_on";
    std::string unMuteSprite = "board/mic_off";

    enum class RoomKind { Public, Private };
    // What the component does when it is created (the scene builder calls it once the fields are
    // set): the mute button shows only in a private room, the title screen's choice.
    void Awake(RoomKind room);
    void Start() override;
    void Update(double deltaSeconds) override;

    void JoinChannel(const std::string& userToken, const std::string& chanelName, std::uint32_t userId);
    void LeaveChannel();
    void MuteButtonTapped();
    std::string getSdkVersion() const;
    void CheckAppId();

    // The headset detector asked each frame; the app's one unless a test sets another.
    std::shared_ptr<HeadsetDetector> headset;

private:
    void RegisterCallbacks();
    void RouteSound();

    bool awake_ = false;
};

// "AppID: 7a41********f8e3", or "AppID: UNDEFINED!" for an empty id.
std::string AppIdLabel(const std::string& appId);

}  // namespace tolvani
