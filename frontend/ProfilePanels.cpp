/*
 * Builds the profile panel and the identity-document pop-up as element trees and connects them to
 * the title screen's behaviours. The fields, badges, labels and overlays are stored in pointers on
 * the profile behaviour, and the two match counters on the session behaviour, so that those can
 * fill them later. Taps and finished edits travel back the same way, through lambdas that hold the
 * title screen by reference. The behaviours must therefore exist before the build runs, and the
 * title screen must outlive the controls.
 */
#include "frontend/ProfilePanels.h"

#include <string>

#include "frontend/AccountSession.h"
#include "frontend/LobbyRooms.h"
#include "frontend/LoginSignup.h"
#include "frontend/ProfileKyc.h"
#include "frontend/TitleScreen.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"

namespace tolvani {

namespace {

using engine::Button;
using engine::Color;
using engine::Element;
using engine::Image;
using engine::InputField;
using engine::Text;
using engine::Vec2;


using ui::AddButton;
using ui::AddOverlay;
using ui::AddText;




// Adds two siblings to `parent`, a caption and the input box, and returns just the box. Positions
// are centres: with y = 60 the caption sits at 145 and spans 120 to 170, while the 110 high box
// ends at 115, which leaves a gap of 5.
InputField* AddField(Element& parent, const std::string& name, const std::string& caption, float y,
                     engine::ContentType type, int limit) {
    AddText(parent, name + "Caption", caption, 36, {0, y + 85}, {740, 50}, look::kSoftText, false)->align =
        engine::TextAlign::Left;
    auto* field = parent.Add<InputField>(name);
    field->localPosition = {0, y};
    field->size = {760, 110};
    field->color = look::kPaper;
    field->cornerRadius = 24;
    field->fontSize = 44;
    field->textColor = look::kDarkText;
    field->contentType = type;
    field->characterLimit = limit;
    return field;
}

// A small round badge at the right end of a field.
Image* AddBadge(Element& field, const std::string& name, Color color, const std::string& mark) {
    auto* badge = field.Add<Image>(name);
    badge->size = {70, 70};
    // The fields made by AddField are 760 wide, so their right edge is 380 from the centre. A 70
    // wide badge at 330 ends at 365, 15 inside that edge; a narrower field would need another
    // offset.
    badge->localPosition = {330, 0};
    // Half of the badge's size, which makes the square a circle. The two numbers have to change
    // together.
    badge->cornerRadius = 35;
    badge->color = color;
    AddText(*badge, "Mark", mark, 44, {0, 0}, {70, 70});
    return badge;
}

void BuildProfile(Element& root, TitleScreen& title) {
    auto* overlay = AddOverlay(root, "ProfileUI");
    auto* card = ui::AddImage(*overlay, "Panel", "title/panel", {0, 0}, {960, 1600});
    AddText(*card, "Header", "My Profile", 64, {0, 690}, {700, 100}, look::kAccent)->outline = look::kTitleOutline;
    AddButton(*card, "btnClose", "board/button_exit", "", {400, 700}, {100, 100})
        ->AddListener([&title] { title.Profile().Action_Profile_Close(); });

    auto* ring = ui::AddImage(*card, "PictureRing", "board/avatar_ring", {0, 450}, {300, 300});
    // At 250 inside a ring of 300, the picture leaves 25 of the ring visible on each side.
    auto* picture = ui::AddImage(*ring, "ProfileImage", title.Profile().DefalutProfile, {0, 0}, {250, 250});
    picture->roundMask = true;
    title.Profile().ProfileImage = picture;
    // The same image is also registered as a picture slot, so a picture put into all the slots
    // reaches this panel without separate handling.
    title.Profile().profilePictures.push_back(picture);
    auto* choose = AddButton(*card, "btnSelectProfile", "board/button_blue", "Change", {0, 250}, {300, 100}, 38);
    choose->AddListener([&title] { title.Profile().Action_SelectProfile(); });

    // The pointer is stored before the listener is added because the next statement reaches the
    // field through it. The edit is handed over when editing ends, not on each keystroke.
    title.Profile().inpusername = AddField(*card, "inpusername", "User name", 60, engine::ContentType::Standard, 20);
    title.Profile().inpusername->onEndEdit.push_back([&title](const std::string& text) { title.Profile().OnNameEdit(text); });

    title.Profile().inpprofileEmail = AddField(*card, "inpprofileEmail", "E-mail", -140, engine::ContentType::Email, 60);
    title.Profile().inpprofileEmail->onEndEdit.push_back([&title](const std::string& text) { title.Profile().OnEmailEdit(text); });
    // This badge and the edit badge below take the same place at the right end of the field, so
    // they are alternatives: with both active, one would cover the other.
    title.Profile().imgEmailVerified = AddBadge(*title.Profile().inpprofileEmail, "imgEmailVerified", look::kOkButton, "\u2713");
    title.Profile().imgEditEmail = AddBadge(*title.Profile().inpprofileEmail, "imgEditEmail", look::kEditBadge, "\u270e");
    // The warning fits between two rows: the e-mail box ends at -195, this text spans -200 to
    // -250, and the mobile caption starts at -250. That is why the mobile row is 220 below the
    // e-mail row, while the e-mail row is 200 below the name row.
    title.Profile().txtEmailVerifed = AddText(*card, "txtEmailVerifed", "your email is not verified please check your inbox.", 30,
                                    {0, -225}, {760, 50}, look::kWarningText, false);

    title.Profile().inpprofileMobile = AddField(*card, "inpprofileMobile", "Mobile number", -360, engine::ContentType::Phone, 10);
    // The number is display only here: the field can't be edited and, unlike the two above, gets
    // no edit listener.
    title.Profile().inpprofileMobile->interactable = false;
    title.Profile().inpprofileMobile->disabledTint = look::kDisabledField;
    title.Profile().imgMobileVerfied = AddBadge(*title.Profile().inpprofileMobile, "imgMobileVerfied", look::kOkButton, "\u2713");

    const char* captions[2] = {"Matches", "Wins"};
    for (int i = 0; i < 2; ++i) {
        auto* box = card->Add<Image>(std::string("Count") + captions[i]);
        box->size = {360, 170};
        // Gives x = -200 for the matches and 200 for the wins. With a width of 360 the boxes span
        // -380 to -20 and 20 to 380, so their outer edges line up with the 760 wide fields.
        box->localPosition = {-200.0f + 400 * i, -590};
        box->color = look::kWell;
        box->cornerRadius = 24;
        AddText(*box, "Caption", captions[i], 34, {0, 40}, {340, 50}, look::kSoftText, false);
        // The element's name and the session pointer are both chosen by the same index, so the
        // order of `captions` decides which counter is which.
        auto* count = AddText(*box, i == 0 ? "txtTotalMatch" : "txtTotalWinMatch", "0", 64, {0, -25}, {340, 80}, look::kAccent);
        (i == 0 ? title.Session().txtTotalMatch : title.Session().txtTotalWinMatch) = count;
    }
    title.Profile().ProfileUI = overlay;
}

// Builds the pop-up with two ways to dismiss it, the corner button and OK, which both end in
// DisableKycPopUP(), and one button that starts choosing a document.
void BuildKycPopUp(Element& root, TitleScreen& title) {
    auto* overlay = AddOverlay(root, "kycConfirmPopUp");
    auto* card = ui::AddImage(*overlay, "Panel", "title/panel", {0, 0}, {900, 900});
    AddText(*card, "Header", "Identity Document", 58, {0, 320}, {560, 90}, look::kAccent)->outline = look::kTitleOutline;
    AddButton(*card, "btnClose", "board/button_exit", "", {370, 330}, {100, 100})
        ->AddListener([&title] { title.Profile().DisableKycPopUP(); });
    // Starts empty; the text comes with the request to open the pop-up, and the 760 by 200 box
    // leaves room for more than one line.
    title.Profile().kycErrorMessage = AddText(*card, "kycErrorMessage", "", 40, {0, 130}, {760, 200}, look::kLightText, false);
    AddButton(*card, "btnUploadDocument", "board/button_blue", "Upload Document", {0, -90}, {600, 140}, 48)
        ->AddListener([&title] { title.Profile().Action_SelectKYC(); });
    title.Profile().okayButtonKycPopUp = AddButton(*card, "okayButtonKycPopUp", "board/button_green", "OK", {0, -280}, {400, 130}, 54);
    title.Profile().okayButtonKycPopUp->AddListener([&title] { title.Profile().DisableKycPopUP(); });
    title.Profile().kycConfirmPopUp = overlay;
}

}  // namespace

// Expects the lobby card's player strip to be built already, because the picture ring is looked up
// by its path. Without a ring the profile button is left out, but both panels are still built.
void BuildProfilePanels(Element& root, Element& lobbyCard, TitleScreen& title) {
    // The player's picture in the lobby's strip opens the profile.
    if (Element* ring = lobbyCard.Find("PlayerStrip/AvatarRing")) {
        auto* open = ring->Add<Button>("btnProfile");
        open->Stretch();
        // A clear colour keeps the picture under the stretched button visible while the whole ring
        // area takes the tap.
        open->color = look::kClear;
        open->AddListener([&title] { title.Profile().Action_Profile_Open(); });
    }
    BuildProfile(root, title);
    BuildKycPopUp(root, title);
}

}  // namespace tolvani
