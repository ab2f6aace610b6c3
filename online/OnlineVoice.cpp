// The online board's side of voice chat: the mute button in the top bar, and the join and leave
// of the room's voice channel. The chat itself is services/VoiceChatManager.
#include <cerrno>
#include <cstdlib>

#include "board/TitleChoices.h"
#include "engine/Log.h"
#include "online/OnLineGameManager.h"
#include "services/VoiceChatManager.h"
#include "ui/SceneBuilding.h"

namespace tolvani {
namespace {

// "numeric_id" as an unsigned 32-bit number; nothing for text that is not one.
std::optional<std::uint32_t> UserNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || value > 0xffffffffull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

void BuildVoiceChat(engine::Element& topBar) {
    auto* holder = topBar.Add<engine::Element>("VoiceChatManager");
    holder->size = {0, 0};
    auto* voice = holder->AddBehaviour<VoiceChatManager>();
    voice->muteButton = ui::AddButton(topBar, "muteButton", voice->muteSprite, "", {0, 0}, {120, 120}, 40, {0, 0});
    voice->Awake(TitleScreenChoices::GameMode == GAMEMODE::PRIVATE ? VoiceChatManager::RoomKind::Private
                                                                   : VoiceChatManager::RoomKind::Public);
}

void OnLineGameManager::JoinVoiceChannel() {
    VoiceChatManager* voice = VoiceChatManager::instance;
    if (!voice || LOCALPLAYERID < 0 || LOCALPLAYERID > 3) return;
    const OnlinePlayClasses::User& me = rootObject.table.users[LOCALPLAYERID];
    const std::optional<std::uint32_t> userId = UserNumber(me.numeric_id);
    if (!userId) {
        engine::Log::Warning("online: no voice chat: the user's numeric id is not a number");
        return;
    }
    voice->JoinChannel(me.agora_token, std::to_string(roomCode), *userId);
}

void OnLineGameManager::TakeGameModeFromSnapshot() {
    const std::string& type = rootObject.table.room_type;
    // A snapshot without a known type leaves the mode as the title screen set it.
    if (type != "private" && type != "public") return;
    const bool privateRoom = type == "private";
    TitleScreenChoices::GameMode = privateRoom ? GAMEMODE::PRIVATE : GAMEMODE::ONLINE;
    if (VoiceChatManager* voice = VoiceChatManager::instance)
        if (voice->muteButton) voice->muteButton->SetActive(privateRoom);
}

void OnLineGameManager::LeaveVoiceChannel() {
    if (VoiceChatManager* voice = VoiceChatManager::instance) voice->LeaveChannel();
}

}  // namespace tolvani
