#pragma once
// The profile panel (name, e-mail and picture changes), the user's pictures wherever they are
// shown, and the identity-document pop-up with its upload.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Elements.h"
#include "engine/Platform.h"
#include "engine/Routine.h"
#include "frontend/TitleBehaviour.h"

namespace tolvani {

// Where a picked picture goes.
enum class PickerType { kyc = 0, profilePic = 1 };

class ProfileKyc : public TitleBehaviour {
public:
    static constexpr std::uintmax_t kLargestPicture = 1048576;  // bytes; this size is refused

    using TitleBehaviour::TitleBehaviour;
    ~ProfileKyc() override;

    engine::Element* ProfileUI = nullptr;
    engine::InputField* inpusername = nullptr;
    engine::InputField* inpprofileEmail = nullptr;
    engine::InputField* inpprofileMobile = nullptr;
    engine::Element* imgMobileVerfied = nullptr;
    engine::Element* imgEmailVerified = nullptr;
    engine::Element* imgEditEmail = nullptr;
    engine::Text* txtEmailVerifed = nullptr;
    engine::Image* ProfileImage = nullptr;
    std::vector<engine::Text*> txtusername;
    // The picture shown when no user picture is known.
    std::string DefalutProfile = "board/avatar";
    engine::Element* kycConfirmPopUp = nullptr;
    engine::Text* kycErrorMessage = nullptr;
    engine::Button* okayButtonKycPopUp = nullptr;
    PickerType pickerType = PickerType::kyc;
    std::string oldname;

    // The profile picture slots; a downloaded picture replaces their sprite.
    std::vector<engine::Image*> profilePictures;
    engine::Image* signupPicture = nullptr;
    // The PNG held for upload with the sign-up (or a profile change, or the identity document),
    // and its file. Empty until a picture is picked: PictureForSignUp() then gives the default.
    std::string pictureForUpload;
    std::string pictureForUploadPath;

    void Start() override;

    // Hides the pop-up and shows the stored profile in the panel.
    void StartProfile();
    // The profile's fields and badges from the stored values (after every sign-in and refresh).
    void ShowProfileFields();
    void Action_Profile_Open();
    void Action_Profile_Close();
    void OnNameEdit(const std::string& text);
    void OnEmailEdit(const std::string& text);
    void Action_SelectProfile();
    void Action_SelectKYC();
    void DisableKycPopUP();
    // The identity-document pop-up with the server's message (the wallet model asks for it).
    void OpenKycPopUp(const std::string& message);
    void UploadImage(const std::string& path);
    void UploadKYC(const std::string& path);
    engine::Routine UpdateUsername();
    engine::Routine UpdateEmail();
    engine::Routine UpdateProfilePic();
    engine::Routine UpdateKycPic();
    // Every user-name label and the profile's name field show the stored user name.
    void SetUserName();
    // Fetches the picture at `url` into every profile picture slot; a failure leaves them as they are.
    void LoadImage(const std::string& url);
    // The sign-up picture: the picked one, or the bundled default.
    std::string PictureForSignUp() const;
    // Opens the picker for the sign-up picture.
    void PickForSignUp();
    // The Facebook profile's picture: held for upload and shown in the picture slots.
    void SetFBPic(const std::string& bytes);
    // Back to the default picture everywhere, nothing held (sign-out).
    void ResetPictures();

private:
    // Opens the gallery picker; the picked file goes where `pickerType` says.
    void OpenPicker();
    // Reads a picked file; on success holds it and returns true, else warns.
    bool HoldPickedPicture(const std::string& path);
    // Shows picked PNG bytes in every profile picture slot.
    void ShowUserPicture(const std::string& bytes);
    void SetProfileBadges();
    int pickedPictures_ = 0;
    engine::DeviceRequest picker_;
};

}  // namespace tolvani
