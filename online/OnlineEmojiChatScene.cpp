// Scene 3's emoji and chat: the bar of emoji, chat and share buttons under the board, the emoji
// picker and the chat panel that open above it, each seat's chat bubble beside its panel, and the
// layer the emoji rise in. Seat panels are still indexed by screen corner when this runs.

#include <functional>
#include <string>
#include <vector>

#include "engine/Elements.h"
#include "online/OnLineGameManager.h"
#include "ui/OnOffAnimation.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"

namespace tolvani {
namespace {

using engine::Button;
using engine::Element;
using engine::Image;
using engine::Text;
using engine::Vec2;

constexpr const char* kEmojiNames[] = {"grin", "laugh", "love", "wink", "wow", "cry", "angry", "cool"};
constexpr int kEmojiFrames = 6;
constexpr float kTopSeatDrop = 150;

std::vector<OnlinePlayClasses::Emoji> EmojiSet() {
    std::vector<OnlinePlayClasses::Emoji> set;
    for (const char* name : kEmojiNames) {
        OnlinePlayClasses::Emoji emoji;
        for (int frame = 0; frame < kEmojiFrames; ++frame)
            emoji.sprites.push_back(std::string("emoji/") + name + "_" + std::to_string(frame));
        set.push_back(std::move(emoji));
    }
    return set;
}

// A light card that pops in above the button bar, with its header and close button; a tap beside
// the card closes it too.
Image* AddBottomCard(Element& overlay, const std::string& header, Vec2 size, std::function<void()> onClose) {
    auto* outside = overlay.Add<Button>("btnOutside");
    outside->Stretch();
    outside->color = look::kClear;
    outside->AddListener(onClose);
    auto* card = ui::AddImage(overlay, "Panel", "board/dialog_card", {0, -520}, size);
    card->raycastTarget = true;
    card->scale = {0, 0};  // the pop-in grows it from nothing
    card->AddBehaviour<OnOffAnimation>();
    ui::AddText(*card, "Header", header, 54, {-60, size.y / 2 - 70}, {size.x - 260, 80}, look::kCardInk);
    ui::AddButton(*card, "btnClose", "board/button_exit", "", {size.x / 2 - 75, size.y / 2 - 70}, {100, 100})
        ->AddListener(std::move(onClose));
    return card;
}

void BuildEmojiPicker(Element& root, OnLineGameManager& manager) {
    auto* overlay = ui::AddOverlay(root, "EmojiUI");
    overlay->FindAs<Image>("Dim")->color = look::kSheetDim;
    auto* card = AddBottomCard(*overlay, "Send an emoji", {920, 560}, [&manager] { manager.Action_Emoji_Close(); });
    for (int i = 0; i < static_cast<int>(manager.Emojis.size()); ++i) {
        const Vec2 at{-315.0f + 210 * (i % 4), 40.0f - 200 * (i / 4)};
        auto* button = ui::AddButton(*card, "btnEmoji" + std::to_string(i), manager.Emojis[i].sprites.front(), "", at, {170, 170});
        button->preserveAspect = true;
        button->AddListener([&manager, i] { manager.Action_Emoji_Send(i); });
    }
    manager.EmojiUI = overlay;
}

void BuildMessagePanel(Element& root, OnLineGameManager& manager) {
    auto* overlay = ui::AddOverlay(root, "MessagePanel");
    overlay->FindAs<Image>("Dim")->color = look::kSheetDim;
    auto* card = AddBottomCard(*overlay, "Chat", {920, 470}, [overlay] { overlay->SetActive(false); });
    auto* input = card->Add<engine::InputField>("messageInput");
    input->localPosition = {0, 10};
    input->size = {800, 120};
    input->color = look::kChatField;
    input->cornerRadius = 30;
    input->placeholder = "Say something to the table";
    input->characterLimit = static_cast<int>(OnLineGameManager::kMaxChatLength);
    input->limitInUtf16Units = true;
    input->fontSize = 42;
    input->textColor = look::kCardInk;
    manager.messageInput = input;
    ui::AddButton(*card, "btnSend", "board/button_green", "Send", {0, -150}, {320, 110}, 48)->AddListener([&manager] {
        manager.SentMessage();
    });
    manager.MessagePanel = overlay;
}

// Each seat's bubble sits between its panel and the board, its tail towards the panel; its text
// is the first child of its first child.
void BuildBubbles(Element& root, OnLineGameManager& manager) {
    for (int corner = 0; corner < 4; ++corner) {
        SeatChat& panel = manager.seatChat[corner];
        const Vec2 centre = manager.UIPlayer[corner].Parent ? manager.UIPlayer[corner].Parent->localPosition : Vec2{};
        const bool bottom = corner == 0 || corner == 3;
        const float mirror = corner < 2 ? 1 : -1;
        // Bottom seats' emoji rise from the seat's picture over the board's edge; top seats' rise
        // from the board's edge onto the picture, clear of the bar above.
        panel.EmojiPos = centre + Vec2{-170 * mirror, bottom ? 0.0f : -kTopSeatDrop};
        auto* bubble = ui::AddImage(root, "chatPopUp" + std::to_string(corner),
                                    bottom ? "board/chat_bubble_down" : "board/chat_bubble_up",
                                    centre + Vec2{0, bottom ? 215.0f : -215.0f}, {500, 170});
        auto* content = bubble->Add<Element>("Content");
        content->Stretch(30, bottom ? 32 : 10, 30, bottom ? 10 : 32);
        auto* text = content->Add<Text>("txtMessage", "", 38);
        text->Stretch();
        text->color = look::kCardInk;
        text->bold = true;
        bubble->SetActive(false);
        panel.chatPopUp = bubble;
    }
}

void BuildButtonBar(Element& root, OnLineGameManager& manager) {
    auto* bar = root.Add<Element>("ChatBar");
    bar->SetAnchor({0.5f, 0});
    bar->localPosition = {0, 82};
    bar->size = {480, 130};
    ui::AddButton(*bar, "btnEmoji", "board/button_emoji", "", {-150, 0}, {120, 120})->AddListener([&manager] {
        manager.Action_Emoji_Open();
    });
    ui::AddButton(*bar, "btnChat", "board/button_chat", "", {0, 0}, {120, 120})->AddListener([&manager] {
        manager.OpenMessageBox();
    });
    ui::AddButton(*bar, "btnShare", "board/button_share", "", {150, 0}, {120, 120})->AddListener([&manager] {
        manager.OnShareButtonClick();
    });
}

}  // namespace

void BuildEmojiChat(Element& root, OnLineGameManager& manager) {
    manager.Emojis = EmojiSet();
    BuildBubbles(root, manager);
    BuildButtonBar(root, manager);
    // Centred like the seat panels, so that a seat's EmojiPos is its panel's point in the same
    // frame whatever the screen's shape.
    auto* layer = root.Add<Element>("EmojiParent");
    layer->size = {1080, 1920};
    manager.EmojiParent = layer;
    BuildEmojiPicker(root, manager);
    BuildMessagePanel(root, manager);
}

}  // namespace tolvani
