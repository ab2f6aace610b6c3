#pragma once
// The title screen's sign-in panels and their requests: login by mobile number and one-time
// password, sign-up with its mobile verification and the resend countdown, the Facebook sign-in
// and its sign-up panel, the password reset and change, and the e-mail verification message.

#include <string>

#include "engine/Elements.h"
#include "engine/Routine.h"
#include "frontend/TitleBehaviour.h"

namespace tolvani {

class LoginSignup : public TitleBehaviour {
public:
    static constexpr int kResendSeconds = 60;

    using TitleBehaviour::TitleBehaviour;

    std::string ResendProcess;
    std::string VerifyProcess;
    // The mobile number of the current login; Mobile() reloads it from the store.
    static inline std::string mobile;
    static std::string Mobile();
    static void Mobile(const std::string& value);

    engine::Element* OtpUI = nullptr;
    engine::Element* LoginUI = nullptr;
    engine::Element* SignupUI = nullptr;
    engine::Element* ForgotUI = nullptr;
    engine::Element* ChangePasswordUI = nullptr;
    engine::Element* VerifyEmailUI = nullptr;

    engine::InputField* inploginPhone = nullptr;
    engine::InputField* inploginpass = nullptr;
    engine::Text* LoginFailedInfo = nullptr;
    engine::InputField* inpsignname = nullptr;
    engine::InputField* inpsignusername = nullptr;
    engine::InputField* inpsignnemail = nullptr;
    engine::InputField* inpsignpass1 = nullptr;
    engine::InputField* inpsignpass2 = nullptr;
    engine::InputField* inpmobile = nullptr;
    engine::InputField* inprefcode = nullptr;
    engine::Toggle* tglSinupT_C = nullptr;
    engine::Text* txtsignupinfo = nullptr;
    // The Facebook sign-in and its sign-up panel; `txtFbLoginFalied` is the sign-in's result label.
    engine::Element* FacbookSignUpUI = nullptr;
    engine::Text* txtFbLoginFalied = nullptr;
    engine::InputField* inpfbname = nullptr;
    engine::InputField* inpfbphone = nullptr;
    engine::InputField* inpfbemail = nullptr;
    engine::InputField* inpfbrefcode = nullptr;
    engine::InputField* inpfbusername = nullptr;
    engine::Toggle* tglFBSinupT_C = nullptr;
    engine::Text* txtfbsignupinfo = nullptr;
    engine::InputField* inpOtp = nullptr;
    engine::Button* btnotpresend = nullptr;
    engine::Text* btnotpresendLabel = nullptr;
    engine::Text* txtOptinfo = nullptr;
    engine::InputField* inpforgotemail = nullptr;
    engine::Text* txtforgotinfo = nullptr;
    engine::InputField* inpCPOldPws = nullptr;
    engine::InputField* inpCPNewPws1 = nullptr;
    engine::InputField* inpCPNewPws2 = nullptr;
    engine::Text* txtChangePwsinfo = nullptr;
    engine::InputField* inpVerifyEmail = nullptr;
    engine::Text* txtVerifyemailInfo = nullptr;

    void Action_LoginOpen();
    void Action_LoginClose();
    void Action_SignupOpen();
    void Action_SignupClose();
    void Action_OtpOpen();
    void Action_OtpClose();
    void Action_ForgotOpen();
    void Action_ForgotClose();
    void Action_Open_ChangePws();
    void Action_Close_ChangePws();
    void Action_Email_Veri_Open();
    void Action_Email_Veri_Close();
    void Action_Login();
    void Action_Otp_Ok();
    void Action_Otp_Resend();
    void Action_SignUp();
    void Action_FbLogin();
    void Action_FB_Signup();
    void Action_FBSignUpClose();
    void Action_Pick_Picture();
    void Action_Forgot();
    void Action_Change_Password();
    void Action_Verify_Email();
    void ClearLoginField();
    void ClearSignUpFiled();

    // Playing without signing in: the open sign-in panels make way for the lobby.
    void MakeWayForLobby();
    // After "/send_otp" answered status 1: the OTP panel in mobile-verification mode.
    void OpenOtpForVerification(const std::string& message);
    // The start's last step fills the login fields from the store.
    void FillLoginFromStore();

private:
    void StartTrackedCountdown();
    engine::Routine NewLoginProcess(std::string phone);
    engine::Routine VerifyLoginProcess(std::string otp);
    engine::Routine login_otp_Resend_Process();
    engine::Routine SignUpProcess();
    engine::Routine FacebookProfileProcess();
    engine::Routine FacebookLoginProcess();
    engine::Routine SignUpFBProcess();
    engine::Routine Otp_Verify_Process(std::string otp);
    engine::Routine Otp_Resend_Process();
    engine::Routine Otp_ResendTimer();
    engine::Routine ForgotProcess();
    engine::Routine Change_pass_process();
    engine::Routine Email_Verfy_Process();
    // The sign-in's end, whichever way it went: the result in the label and the indicator down.
    void FacebookFailed(const std::string& message);
    void ShowSignInResult(const std::string& text);

    engine::RoutineHandle otpTimer_;
};

}  // namespace tolvani
