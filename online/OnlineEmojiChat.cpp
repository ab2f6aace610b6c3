// The online board's emoji, chat bubbles and board share: what the player sends, and what the
// match server relays from the other players of the table.

#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "board/BoardRules.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Utf8.h"
#include "net/SocketIoClient.h"
#include "online/BoardShare.h"
#include "online/OnLineGameManager.h"
#include "online/ReceivedKeys.h"
#include "online/SentPayload.h"
#include "services/GameDefaults.h"
#include "services/SoundManager.h"
#include "ui/EmojiAnimation.h"

namespace tolvani {
namespace {

using nlohmann::json;

constexpr engine::Vec2 kEmojiSize{190, 190};

void TapSound() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
}

// "position" and "emoji_index" come as JSON strings holding decimal integers.
std::optional<int> DecimalText(const json& value) {
    const auto text = JsonToString(value);
    if (!text || text->empty()) return std::nullopt;
    int number = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, number);
    if (error != std::errc() || stop != end) return std::nullopt;
    return number;
}

}  // namespace

void OnLineGameManager::SubscribeEmojiChat() {
    Subscribe("received_emoji", &OnLineGameManager::Onreceived_emoji);
    Subscribe("received_message", &OnLineGameManager::OnReceivedMessage);
}

// ---- Emoji ----

void OnLineGameManager::Action_Emoji_Open() {
    TapSound();
    if (EmojiUI) {
        EmojiUI->SetActive(true);
        // The picker and the chat panel share one parent, and whichever opens goes to the end of
        // its children, so that it can come up over the other.
        EmojiUI->SetAsLastSibling();
    }
}

void OnLineGameManager::Action_Emoji_Close() {
    TapSound();
    if (EmojiUI) EmojiUI->SetActive(false);
}

void OnLineGameManager::Action_Emoji_Send(int index) {
    if (index < 0 || index >= static_cast<int>(Emojis.size())) return Reject("send_emoji", "no such emoji");
    TapSound();
    if (net::SocketIoClient* client = Client(); client && GameEventsMayGo("send_emoji")) {
        SentPayload payload;
        payload.Add("room", rootObject.table.room).Add("position", LOCALPLAYERID).Add("emoji_index", index);
        client->Emit("send_emoji", payload.Take(), [](const json& reply) {
            engine::Log::Info([&] { return "send_emoji acknowledged: status " + ReadTextByValue(KeyOf(reply, "status")); });
        });
    }
    if (EmojiUI) EmojiUI->SetActive(false);
    // The sender sees his own emoji at once; the server relays it to the others only.
    ShowEmoji(LOCALPLAYERID, index);
}

// Both numbers come from the server and later index arrays, so each is checked before ShowEmoji
// sees it; the first check that fails drops the whole event with its own reason.
void OnLineGameManager::Onreceived_emoji(const json& data) {
    if (!ForThisTable("received_emoji", data)) return;
    const auto seat = DecimalText(KeyOf(data, "position"));
    const auto index = DecimalText(KeyOf(data, "emoji_index"));
    if (!seat || !index) return Reject("received_emoji", "position or emoji_index is not a decimal text");
    if (!Available(*seat)) return Reject("received_emoji", "no player sits at that seat");
    // Action_Emoji_Send has already shown this one, so a relay of it would put the same emoji up
    // twice.
    if (*seat == LOCALPLAYERID) return Reject("received_emoji", "relay of the local player's own emoji");
    if (*index < 0 || *index >= static_cast<int>(Emojis.size())) return Reject("received_emoji", "no such emoji");
    ShowEmoji(*seat, *index);
}

void OnLineGameManager::ShowEmoji(int seat, int index) {
    if (seat < 0 || seat >= 4 || index < 0 || index >= static_cast<int>(Emojis.size()) || !EmojiParent) return;
    std::size_t shown = 0;
    for (const auto& child : EmojiParent->Children()) shown += !child->PendingDestroy();
    if (shown >= kMaxEmojiShown) return Reject("emoji", "too many emoji on screen");
    auto* emoji = EmojiParent->Add<engine::Image>("Emoji");
    emoji->size = kEmojiSize;
    emoji->scale = {1, 1};
    emoji->preserveAspect = true;
    emoji->localPosition = seatChat[seat].EmojiPos;
    auto* animation = emoji->AddBehaviour<EmojiAnimation>();
    animation->sprites = Emojis[index].sprites;
    emoji->sprite = animation->sprites.empty() ? std::string() : animation->sprites.front();
    emoji->SetActive(true);
}

// ---- Chat ----

void OnLineGameManager::OpenMessageBox() {
    if (MessagePanel) {
        MessagePanel->SetActive(true);
        MessagePanel->SetAsLastSibling();
    }
}

void OnLineGameManager::SentMessage() {
    TapSound();
    const std::string text = messageInput ? messageInput->TextValue() : std::string();
    // Counted as the server counts it; a text it would refuse stays in the field to be shortened.
    if (engine::Utf16Length(text) > kMaxChatLength) return Toast(kChatTooLong);
    net::SocketIoClient* client = Client();
    if (!client || !GameEventsMayGo("send_message")) return Toast("Message not sent, please check your internet");
    SentPayload payload;
    payload.Add("room", rootObject.table.room).Add("position", LOCALPLAYERID).Add("message", text);
    std::weak_ptr<char> alive = alive_;
    // The sender sees his bubble at once; a refusal takes it down and says why.
    const int shown = ++ownChatShown_;
    client->Emit("send_message", payload.Take(), [this, alive, shown](const json& reply) {
        if (alive.expired() || JsonToInt(KeyOf(reply, "status")) != 0) return;
        const std::string why = JsonToString(KeyOf(reply, "message")).value_or("Message not sent");
        Reject("send_message", "refused by the server: " + why);
        if (shown == ownChatShown_) HideChat(LOCALPLAYERID);
        Toast(why);
    });
    ShowChat(LOCALPLAYERID, text);
    if (messageInput) messageInput->SetTextWithoutNotify("");
    if (MessagePanel) MessagePanel->SetActive(false);
}

void OnLineGameManager::OnReceivedMessage(const json& data) {
    if (!ForThisTable("received_message", data)) return;
    const auto seat = DecimalText(KeyOf(data, "position"));
    if (!seat) return Reject("received_message", "position is not a decimal text");
    if (!Available(*seat)) return Reject("received_message", "no player sits at that seat");
    if (*seat == LOCALPLAYERID) return Reject("received_message", "relay of the local player's own text");
    // The text is taken as the JSON string it is, escapes undone, so that a quote or a line break
    // the sender typed arrives as typed rather than cutting the text short.
    const json& message = KeyOf(data, "message");
    if (!message.is_string()) return Reject("received_message", "message is not a text");
    const std::string& text = message.get_ref<const std::string&>();
    if (engine::Utf16Length(text) > kMaxChatLength) return Reject("received_message", "message too long");
    ShowChat(*seat, text);
}

// Follows the layout BuildBubbles creates: bubble, then its content element, then the text.
// Returns null if a level is missing or the last element is not a Text, so callers must test the
// result.
engine::Text* OnLineGameManager::BubbleText(engine::Element* bubble) {
    if (!bubble || bubble->Children().empty()) return nullptr;
    const engine::Element& content = *bubble->Children().front();
    if (content.Children().empty()) return nullptr;
    return dynamic_cast<engine::Text*>(content.Children().front().get());
}

void OnLineGameManager::ShowChat(int seat, const std::string& text) {
    if (seat < 0 || seat >= 4) return;
    engine::Element* bubble = seatChat[seat].chatPopUp;
    if (!bubble) return;
    if (engine::Text* line = BubbleText(bubble)) line->text = text;
    bubble->SetActive(true);
    // Each text has its own time-out: a second text within the time-out replaces the first but
    // the bubble still goes when the first one's time is up.
    Routines().Start(BubbleTimeOut(bubble), this, "chat bubble");
}

void OnLineGameManager::HideChat(int seat) {
    engine::Element* bubble = rules::ValidSeat(seat) ? seatChat[seat].chatPopUp : nullptr;
    if (!bubble) return;
    bubble->SetActive(false);
    if (engine::Text* line = BubbleText(bubble)) line->text.clear();
}

// Holds the bubble weakly because the element may be destroyed during the wait; in that case the
// routine ends without touching it.
engine::Routine OnLineGameManager::BubbleTimeOut(engine::Weak<engine::Element> bubble) {
    co_await engine::Seconds(kBubbleSeconds);
    engine::Element* shown = bubble.Get();
    if (!shown) co_return;
    shown->SetActive(false);
    if (engine::Text* line = BubbleText(shown)) line->text.clear();
}

// ---- Share ----

void OnLineGameManager::OnShareButtonClick() { Routines().Start(ShareBoard(), this, "share"); }

// Shares the board's picture with the text when it can be captured, and otherwise the text alone:
// picture stays empty unless the capture succeeds, and the share goes ahead either way.
engine::Routine OnLineGameManager::ShareBoard() {
    // The capture draws the frame as it stands: wait until the whole frame has been built.
    co_await engine::EndOfFrame{};
    std::string picture;
    // The folder is worked out once and kept in shareFolder; a value already set there is used as
    // it is.
    if (shareFolder.empty() && !Application().Services().dataDirectory.empty())
        shareFolder = (std::filesystem::path(Application().Services().dataDirectory) / "cache").string();
    if (shareFolder.empty()) {
        GameDefaults::MyLog("share: no cache folder, sharing the text only");
    } else {
        // With an error_code the call reports failure without throwing, which keeps an exception
        // out of the routine.
        std::error_code error;
        std::filesystem::create_directories(shareFolder, error);
        const std::string path = (std::filesystem::path(shareFolder) / kSharedPictureName).string();
        // An empty result means success; otherwise it is the reason, which is logged.
        const std::string failure = Application().Device().CaptureScreen(path);
        if (failure.empty()) picture = path;
        else GameDefaults::MyLog("share: the board could not be captured: " + failure);
    }
    Application().Device().Share(BoardShare(GameDefaults::REFCODE(), picture));
    // The desktop's share sheet reports no choice back.
    GameDefaults::MyLog("share: handed to the device");
}

}  // namespace tolvani
