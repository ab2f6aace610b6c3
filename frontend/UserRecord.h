#pragma once
// The user record: the "data" of a successful sign-in reply, stored into GameDefaults.
//
// Five operations read it, each its own subset of keys, some required and some used only when
// present. One table holds the keys in their order with what each reader makes of them; the
// record is stored key by key in that order, so when a required key is missing (or any key the
// reader uses holds a value of the wrong form) the keys before it stay stored and the ones after
// it are not touched. An empty text never replaces a stored text.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvani {

enum class UserRecordReader {
    AutoLogin,       // the automatic sign-in when the title screen starts
    Refresh,         // RefreshDataProcess, after the deposit page or web view closes
    LoginOtp,        // VerifyLoginProcess, the login by one-time password
    SignUpVerify,    // Otp_Verify_Process, the mobile verification after sign-up
    FacebookLogin,   // FacebookLoginProcess: the refresh's keys without "facebook_id"
};

// What the record says beyond the stored profile, for the caller to act on.
struct UserRecordResult {
    // False when the operation must stop at `stoppedAt`.
    bool complete = false;
    std::string stoppedAt;
    std::optional<bool> otpVerified;
    std::optional<std::string> facebookId;
    std::optional<bool> canRefer;
    std::optional<bool> canWithdraw;
    std::optional<bool> canDeposit;
};

UserRecordResult StoreUserRecord(const nlohmann::json& data, UserRecordReader reader);

}  // namespace tolvani
