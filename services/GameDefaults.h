#pragma once
// The signed-in user's profile, balances, settings and counters, kept in the settings store.
//
// Each property has a getter, PROPERTY(), that reads its entry through SecurePrefs on every call
// (no caching between calls), keeps the result in its in-memory field and returns it; and a setter,
// PROPERTY(value), that keeps the value in the field, writes it through SecurePrefs and saves the
// store before it returns. Fallbacks: text "", integers 0 when absent and -1 when the entry fails
// its check, booleans false when absent and true when failed (they read the integer -1).
// WALLET and WINAMOUNT are kept as decimal text; absent, failed or unreadable, they read 0.
//
// Frame thread only. SecurePrefs::Attach must have been called first.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tolvani/BuildSettings.h"

namespace tolvani {

class GameDefaults {
public:
    static bool EMAIL_VERIFIED();
    static void EMAIL_VERIFIED(bool value);
    static bool MOBILE_VERIFIED();
    static void MOBILE_VERIFIED(bool value);
    static std::int32_t PLAYERID();
    static void PLAYERID(std::int32_t value);
    static std::int32_t LASTCOLOR();
    static void LASTCOLOR(std::int32_t value);
    static std::string PROFILEPIC();
    static void PROFILEPIC(const std::string& value);
    static std::string USERID();
    static void USERID(const std::string& value);
    static std::string PUSHID();
    static void PUSHID(const std::string& value);
    static std::string USERNAME();
    static void USERNAME(const std::string& value);
    static std::string FULLNAME();
    static void FULLNAME(const std::string& value);
    static std::string EMAIL();
    static void EMAIL(const std::string& value);
    static std::string PHONE();
    static void PHONE(const std::string& value);
    static std::string REFCODE();
    static void REFCODE(const std::string& value);
    static std::string AUTH_KEY();
    static void AUTH_KEY(const std::string& value);
    static float WALLET();
    static void WALLET(float value);
    static float WINAMOUNT();
    static void WINAMOUNT(float value);
    static bool VIBRATION();
    static void VIBRATION(bool value);
    static bool NOTIFICATION();
    static void NOTIFICATION(bool value);
    static bool ANIMATION();
    static void ANIMATION(bool value);
    static std::int32_t TOTALMATCH();
    static void TOTALMATCH(std::int32_t value);
    static std::int32_t TOTALWINMATCH();
    static void TOTALWINMATCH(std::int32_t value);
    static std::string WHATSUPNO();
    static void WHATSUPNO(const std::string& value);
    static std::string CONTACTEMAIL();
    static void CONTACTEMAIL(const std::string& value);

    static constexpr std::int32_t VERSION = build::kVersion;
    static constexpr std::string_view SESSION_DATA = build::kSessionData;
    // The server addresses default to the build's and can be replaced at start-up (--api-url,
    // --socket-url). An API address without its final "/" gets one; an empty one is ignored.
    static const std::string& APIURL();
    static const std::string& SOCKETURL();
    static void SetAPIURL(const std::string& url);
    static void SetSOCKETURL(const std::string& url);

    // One line of the development log.
    static void MyLog(std::string_view s);

    // Log-out: empties AUTH_KEY and PROFILEPIC through their setters, then deletes every key of
    // the settings store (the sound setting and "mobile" included) and saves.
    static void DeleteAll();

    // Every property by name with what its getter reads now (the automation command "prefs").
    static nlohmann::json PropertiesJson();
    // Every key of the settings store the game reads (the automation command "prefs"): the
    // properties above, the master sound switch "SoundStateMusic" and the title screen's own
    // "mobile" and "password" entries. The password, like the sign-in key, only shows whether
    // there is one.
    static nlohmann::json StoredKeysJson();

    // The sound master switch: a plain integer under "SoundStateMusic", 1 when missing.
    static std::int32_t SoundStateMusicStored();
    static void SetSoundStateMusicStored(std::int32_t value);

private:
    static bool ReadBool(const char* key, bool& field);
    static void WriteBool(const char* key, bool& field, bool value);
    static std::int32_t ReadInt(const char* key, std::int32_t& field);
    static void WriteInt(const char* key, std::int32_t& field, std::int32_t value);
    static std::string ReadText(const char* key, std::string& field);
    static void WriteText(const char* key, std::string& field, const std::string& value);
    static float ReadFloat(const char* key, float& field);
    static void WriteFloat(const char* key, float& field, float value);

    static inline bool email_verified = false;
    static inline bool mobile_verified = false;
    static inline std::int32_t playerid = 0;
    static inline std::int32_t lastcolor = 0;
    static inline std::string profilepic;
    static inline std::string userid;
    static inline std::string pushid;
    static inline std::string username;
    static inline std::string fullname;
    static inline std::string email;
    static inline std::string phone;
    static inline std::string refcode;
    static inline std::string auth_key;
    static inline float wallet = 0.0f;
    static inline float _winamount = 0.0f;
    static inline bool _vibration = false;
    static inline bool _notification = false;
    static inline bool _animation = false;
    static inline std::int32_t total_match = 0;
    static inline std::int32_t total_win = 0;
    static inline std::string whatsupno;
    static inline std::string contactemail;

    static inline std::string apiUrl_ = build::kApiUrl;
    static inline std::string socketUrl_ = build::kSocketUrl;
};

}  // namespace tolvani
