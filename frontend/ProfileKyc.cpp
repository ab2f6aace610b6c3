// The profile panel (name, e-mail and picture changes) and the identity-document upload.

#include "frontend/ProfileKyc.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/App.h"
#include "frontend/TitleScreen.h"
#include "services/GameDefaults.h"
#include "ui/DefaultPicture.h"
#include "ui/OrvuHud.h"
#include "ui/PictureLoader.h"
#include "ui/WarningScreen.h"

namespace tolvani {

namespace {

constexpr double kKycPopUpCloseSeconds = 5;
constexpr const char* kPickerTitle = "Select Image";

void ShowHud() {
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
}

void HideHud() {
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
}

void Warn(const std::string& message) {
    if (WarningScreen::instance) WarningScreen::instance->Show("Error...!", message);
}

// The 33 bytes are 8 of signature, 4 of chunk length, 4 of chunk type, 13 of header data and 4 of
// checksum, which puts the type at offset 12. Only this beginning is examined; the image data
// after it is not decoded here.
bool LooksLikePng(std::string_view bytes) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    // The signature and a whole IHDR chunk: anything shorter holds no picture.
    return bytes.size() >= 33 && bytes.substr(0, 8) == std::string_view(kSignature, 8) && bytes.substr(12, 4) == "IHDR";
}

}  // namespace

// ---- The panel ----

ProfileKyc::~ProfileKyc() = default;

void ProfileKyc::Start() {
    // The wallet model says when the server wants an identity document (a refused withdrawal).
    std::weak_ptr<bool> alive = alive_;
    // `seen` starts at the present count, so asks made before this point open nothing. After that
    // the pop-up opens only when the count has moved: with `seen` at 2, a wallet change that still
    // reports 2 is ignored, while one that reports 3 with the state `required` opens it.
    Title().Wallet().Follow([this, alive, seen = Title().Wallet().KycAsks()](const WalletModel& wallet) mutable {
        // The expiry test has to come first, because the callback may outlive this object and
        // everything after it uses `this`.
        if (alive.expired() || wallet.KycAsks() == seen) return;
        seen = wallet.KycAsks();
        if (wallet.Kyc() == KycState::required) OpenKycPopUp(wallet.KycMessage());
    });
    StartProfile();
}

void ProfileKyc::StartProfile() {
    DisableKycPopUP();
    ShowProfileFields();
}

// Fills the inputs from the stored values without raising their change notification, so a refresh
// is not taken for an edit by the player.
void ProfileKyc::ShowProfileFields() {
    SetUserName();
    if (inpprofileEmail) inpprofileEmail->SetTextWithoutNotify(GameDefaults::EMAIL());
    if (inpprofileMobile) inpprofileMobile->SetTextWithoutNotify(GameDefaults::PHONE());
    SetProfileBadges();
}

void ProfileKyc::SetUserName() {
    const std::string username = GameDefaults::USERNAME();
    for (engine::Text* label : txtusername)
        if (label) label->SetText(username);
    if (inpusername) inpusername->SetTextWithoutNotify(username);
}

void ProfileKyc::Action_Profile_Open() {
    Tap();
    // OpenKycPopUp leaves the picker type at `kyc`; opening the profile sets it back, so that a
    // picture picked here goes to the profile.
    pickerType = PickerType::profilePic;
    SetProfileBadges();
    if (ProfileUI) ProfileUI->SetActive(true);
}

void ProfileKyc::Action_Profile_Close() {
    Tap();
    if (ProfileUI) ProfileUI->SetActive(false);
}

// The verified badge excludes both the edit control and the notice: a verified address shows the
// badge alone, an unverified one shows the other two.
void ProfileKyc::SetProfileBadges() {
    const bool emailVerified = GameDefaults::EMAIL_VERIFIED();
    if (imgMobileVerfied) imgMobileVerfied->SetActive(GameDefaults::MOBILE_VERIFIED());
    if (imgEmailVerified) imgEmailVerified->SetActive(emailVerified);
    if (imgEditEmail) imgEditEmail->SetActive(!emailVerified);
    if (txtEmailVerifed) {
        txtEmailVerifed->SetText("your email is not verified please check your inbox.");
        txtEmailVerifed->SetActive(!emailVerified);
    }
}

// An emptied field gets `oldname` back and sends nothing. Text equal to `oldname` sends nothing
// either.
void ProfileKyc::OnNameEdit(const std::string& text) {
    if (!inpusername) return;
    if (text.empty()) {
        inpusername->SetTextWithoutNotify(oldname);
        return;
    }
    if (text != oldname) Routines().Start(UpdateUsername(), this, "UpdateUsername");
}

void ProfileKyc::OnEmailEdit(const std::string& text) {
    if (!inpprofileEmail) return;
    if (text.empty()) {
        inpprofileEmail->SetTextWithoutNotify(GameDefaults::EMAIL());
        return;
    }
    if (text != GameDefaults::EMAIL()) Routines().Start(UpdateEmail(), this, "UpdateEmail");
}

// The stored name changes only after the server answers status 1, and SetUserName then spreads it
// to every label. Any other status puts the stored name back into the field.
engine::Routine ProfileKyc::UpdateUsername() {
    ShowHud();
    net::HttpForm form = WebApi::FormWithToken();
    form.Add("name", inpusername->TextValue());
    const ApiReply reply = co_await Api().Post("/profile_update", std::move(form));
    // An empty reply touches neither the store nor the field; it only takes the indicator down.
    if (!reply.Empty()) {
        // A body that cannot be read stops here; the indicator's watchdog ends the wait.
        const auto status = reply.Status();
        if (!status) co_return;
        if (*status == 1) {
            GameDefaults::USERNAME(inpusername->TextValue());
            SetUserName();
        } else {
            inpusername->SetTextWithoutNotify(GameDefaults::USERNAME());
        }
    }
    HideHud();
}

// Works like UpdateUsername through the same address, but the form carries just the e-mail, and no
// label needs refreshing afterwards.
engine::Routine ProfileKyc::UpdateEmail() {
    ShowHud();
    net::HttpForm form = WebApi::FormWithToken();
    form.Add("email", inpprofileEmail->TextValue());
    const ApiReply reply = co_await Api().Post("/profile_update", std::move(form));
    if (!reply.Empty()) {
        const auto status = reply.Status();
        if (!status) co_return;
        if (*status == 1)
            GameDefaults::EMAIL(inpprofileEmail->TextValue());
        else
            inpprofileEmail->SetTextWithoutNotify(GameDefaults::EMAIL());
    }
    HideHud();
}

// ---- Pictures ----

void ProfileKyc::Action_SelectProfile() {
    Tap();
    pickerType = PickerType::profilePic;
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
    OpenPicker();
}

void ProfileKyc::Action_SelectKYC() {
    pickerType = PickerType::kyc;
    OpenPicker();
}

void ProfileKyc::OpenPicker() {
    // The picker answers on the frame thread; the request is this screen's, and ends with it.
    Application().Device().PickImage(
        kPickerTitle,
        [this](const std::string& path) {
            // The type is read when the picker answers, not when it opens, so callers set
            // `pickerType` before OpenPicker and the latest value decides the route.
            if (pickerType == PickerType::profilePic)
                UploadImage(path);
            else
                UploadKYC(path);
        },
        [] {
            HideHud();
            Warn("Failed to pick an image.");
        },
        picker_);
}

void ProfileKyc::PickForSignUp() {
    // The sign-up picture takes the profile picture's route: the same checks and warnings, and
    // with no key stored yet it is only held for the form.
    pickerType = PickerType::profilePic;
    OpenPicker();
}

std::string ProfileKyc::PictureForSignUp() const {
    if (!pictureForUpload.empty()) return pictureForUpload;
    // No picture picked: the bundled default goes with the form, never an empty file.
    return DefaultProfilePicture();
}

// Holds the bytes where a picked picture would be held, so PictureForSignUp returns them for the
// form.
void ProfileKyc::SetFBPic(const std::string& bytes) {
    pictureForUpload = bytes;
    ShowUserPicture(bytes);
}

void ProfileKyc::LoadImage(const std::string& url) {
    if (url.empty()) return;
    // The slots are handed over as weak references, so one that is destroyed before the picture
    // arrives does not leave a dangling pointer.
    std::vector<engine::Weak<engine::Image>> slots;
    for (engine::Image* slot : profilePictures) slots.emplace_back(slot);
    ui::LoadPicture(Application(), url, std::move(slots));
}

// Clearing the held bytes matters as much as the sprites: PictureForSignUp then falls back to the
// bundled default instead of an earlier pick.
void ProfileKyc::ResetPictures() {
    for (engine::Image* slot : profilePictures)
        if (slot) slot->sprite = DefalutProfile;
    pictureForUpload.clear();
    pictureForUploadPath.clear();
    if (signupPicture) signupPicture->sprite = DefalutProfile;
}

// Checks the file in stages, the header first, then the size, then the full read. The held picture
// is replaced only after all of them pass, so a refused file leaves the previous one as it was.
bool ProfileKyc::HoldPickedPicture(const std::string& path) {
    // The picked file is read as the address "file://" + path would be: a local file.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    std::string head(33, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Cut to what was really read. A file shorter than 33 bytes also leaves the stream not good,
    // so it is refused below, as is one whose size could not be found.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (error || !in.good() || !LooksLikePng(head)) {
        Warn("Failed to pick an image ");
        return false;
    }
    // Tested before the full buffer is allocated. A file of exactly `kLargestPicture` bytes is
    // already too large.
    if (size >= kLargestPicture) {
        Warn("Image size should be less then 1 MB.");
        return false;
    }
    std::string bytes = head;
    // The header bytes stay at the front and the rest is read in behind them: for a file of 1000
    // bytes, 967 more from offset 33.
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data() + head.size(), static_cast<std::streamsize>(size - head.size()));
    // A file that yields fewer bytes than its reported size is refused rather than held with a
    // tail of zeros.
    if (static_cast<std::uintmax_t>(in.gcount()) != size - head.size()) {
        Warn("Failed to pick an image ");
        return false;
    }
    pictureForUpload = std::move(bytes);
    pictureForUploadPath = path;
    return true;
}

void ProfileKyc::UploadImage(const std::string& path) {
    if (!HoldPickedPicture(path)) {
        HideHud();
        return;
    }
    // The picture is shown before the key is looked at, so a player who is signing up sees the
    // pick although nothing is sent.
    ShowUserPicture(pictureForUpload);
    if (GameDefaults::AUTH_KEY().empty()) {
        HideHud();
        return;
    }
    Routines().Start(UpdateProfilePic(), this, "UpdateProfilePic");
}

// Shares the held buffer and the checks with UploadImage, but the document never appears in the
// picture slots, and without a key nothing is sent.
void ProfileKyc::UploadKYC(const std::string& path) {
    if (!HoldPickedPicture(path)) {
        HideHud();
        return;
    }
    if (GameDefaults::AUTH_KEY().empty()) {
        HideHud();
        return;
    }
    Routines().Start(UpdateKycPic(), this, "UpdateKycPic");
}

engine::Routine ProfileKyc::UpdateProfilePic() {
    ShowHud();
    net::HttpForm form = WebApi::FormWithToken();
    form.AddFile("profile_pic", pictureForUpload, "pic.png");
    const ApiReply reply = co_await Api().Post("/profile_update", std::move(form));
    if (!reply.Empty()) {
        const auto status = reply.Status();
        if (!status) co_return;
        if (*status == 1) {
            const nlohmann::json* data = reply.Data();
            // The address is used only if it is present and a string; otherwise the routine ends
            // here with the store and the slots untouched.
            if (!data || !data->contains("profilepic") || !(*data)["profilepic"].is_string()) co_return;
            const std::string picture = (*data)["profilepic"].get<std::string>();
            // An empty address never replaces the stored one.
            if (!picture.empty()) GameDefaults::PROFILEPIC(picture);
            // Loads from the store and not from the reply, so an empty address in the reply brings
            // back the picture stored before.
            LoadImage(GameDefaults::PROFILEPIC());
        }
    }
    HideHud();
}

void ProfileKyc::ShowUserPicture(const std::string& bytes) {
    // Each picked picture gets a name of its own, so a slot never keeps an older one's texture.
    const std::string name = "picked/profile-" + std::to_string(++pickedPictures_);
    // If the bytes are not accepted as a picture, the slots keep what they show.
    if (!Application().Pictures().Put(name, bytes)) return;
    for (engine::Image* slot : profilePictures)
        if (slot) slot->sprite = name;
    if (signupPicture) signupPicture->sprite = name;
}

// ---- Identity document ----

void ProfileKyc::OpenKycPopUp(const std::string& message) {
    // From here on a picked image is treated as a document and goes to UploadKYC.
    pickerType = PickerType::kyc;
    if (kycErrorMessage) kycErrorMessage->SetText(message);
    if (kycConfirmPopUp) kycConfirmPopUp->SetActive(true);
}

void ProfileKyc::DisableKycPopUP() {
    if (kycConfirmPopUp) kycConfirmPopUp->SetActive(false);
}

engine::Routine ProfileKyc::UpdateKycPic() {
    ShowHud();
    net::HttpForm form = WebApi::FormWithToken();
    form.AddFile("document", pictureForUpload, "kyc.png");
    const ApiReply reply = co_await Api().Post("/kyc_document", std::move(form));
    if (!reply.Empty()) {
        const auto message = reply.Message();
        const auto status = reply.Status();
        // Both the message and the status must be readable before anything changes, since the
        // message is shown whatever the status is.
        if (!message || !status) co_return;
        if (kycErrorMessage) kycErrorMessage->SetText(*message);
        if (*status == 1) {
            Title().Wallet().SetKyc(KycState::submitted);
            // Once the document is accepted the button stops taking presses, because the pop-up
            // stays open for a while yet.
            if (okayButtonKycPopUp) okayButtonKycPopUp->interactable = false;
            // The delay runs on its own: the indicator goes down at once, while the pop-up keeps
            // the server's message on screen for five seconds more.
            Routines().Delay(kKycPopUpCloseSeconds, [this] { DisableKycPopUP(); }, this);
        }
    }
    HideHud();
}

}  // namespace tolvani
