/*
 * Keeps each profile value, balance and setting in two places: a static field and an entry of the
 * settings store. The public getters and setters are one-line pairs that bind a key and a field to
 * the typed Read and Write helpers, which do the work through SecurePrefs. A read refreshes the
 * field from the store; a write changes the field, then the entry, then saves. The music switch is
 * the exception: it has no field and goes to the store directly. The JSON listings call the same
 * getters, so they show what the game would read.
 */
#include "services/GameDefaults.h"

#include "services/SoundManager.h"

#include <charconv>
#include <functional>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/Log.h"
#include "services/SecurePrefs.h"

namespace tolvani {
namespace {

// Shared by the setter and the listing. The entry is written straight to the store as plain text,
// not through SecurePrefs.
constexpr const char* kSoundStateMusicKey = "SoundStateMusic";

// A failed save is only logged. The callers return normally, and the field and the entry they have
// just set are not rolled back.
void SaveNow() {
    if (!SecurePrefs::Save()) engine::Log::Error("GameDefaults: the settings store could not be saved");
}

// Floats are listed by their stored decimal form, so 0.1 shows as 0.1 and not 0.100000001.
double AsListed(float value) {
    // The text is parsed directly as a double instead of widening the float, which would bring the
    // extra digits back. from_chars ignores the locale, and it leaves listed at 0.0 if the text
    // can't be read.
    std::string text = SecurePrefs::FloatText(value);
    double listed = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), listed);
    return listed;
}

}  // namespace

// Flags are stored as integers, 1 or 0 when written by WriteBool, and anything other than 0 reads
// as true.
bool GameDefaults::ReadBool(const char* key, bool& field) {
    std::int32_t stored = 0;
    SecurePrefs::GetInt(key, stored);  // a failed check reads -1, which is true
    field = stored != 0;
    return field;
}

// The save comes last because it must include the entry just set. The other Write helpers keep the
// same order, and each call saves the store, so setting three properties saves three times.
void GameDefaults::WriteBool(const char* key, bool& field, bool value) {
    field = value;
    SecurePrefs::SetInt(key, value ? 1 : 0);
    SaveNow();
}

// The field itself is the output argument, so whatever GetInt delivers is also what stays in
// memory. An absent playerid gives 0 and one that fails its check gives -1, which lets a caller
// tell a damaged entry from a missing one.
std::int32_t GameDefaults::ReadInt(const char* key, std::int32_t& field) {
    SecurePrefs::GetInt(key, field);
    return field;
}

void GameDefaults::WriteInt(const char* key, std::int32_t& field, std::int32_t value) {
    field = value;
    SecurePrefs::SetInt(key, value);
    SaveNow();
}

// Returns a copy, so text a caller holds does not change when a later read or write replaces the
// field.
std::string GameDefaults::ReadText(const char* key, std::string& field) {
    SecurePrefs::GetString(key, field);
    return field;
}

void GameDefaults::WriteText(const char* key, std::string& field, const std::string& value) {
    field = value;
    SecurePrefs::SetString(key, value);
    SaveNow();
}

// Floats have no entry type of their own here: they travel as text, so an entry holding "12.5"
// reads as 12.5 and one holding "abc" reads as 0.
float GameDefaults::ReadFloat(const char* key, float& field) {
    std::string text;
    SecurePrefs::GetString(key, text);
    // Absent or failed, the text is empty and not a number; 0 is the balance nobody can misuse.
    field = SecurePrefs::ParseFloat(text).value_or(0.0f);
    return field;
}

// FloatText must produce a form that ParseFloat accepts, or the next read of this balance would
// fall back to 0.
void GameDefaults::WriteFloat(const char* key, float& field, float value) {
    field = value;
    SecurePrefs::SetString(key, SecurePrefs::FloatText(value));
    SaveNow();
}

// The argument picks the overload: EMAIL_VERIFIED() reads and EMAIL_VERIFIED(true) writes and
// saves. In every pair below, both halves must name the same key and field. The key is the name in
// the player's saved data, so changing one makes values already stored under the old key read as
// absent.
bool GameDefaults::EMAIL_VERIFIED() { return ReadBool("email_verified", email_verified); }
void GameDefaults::EMAIL_VERIFIED(bool value) { WriteBool("email_verified", email_verified, value); }
bool GameDefaults::MOBILE_VERIFIED() { return ReadBool("mobile_verified", mobile_verified); }
void GameDefaults::MOBILE_VERIFIED(bool value) { WriteBool("mobile_verified", mobile_verified, value); }
std::int32_t GameDefaults::PLAYERID() { return ReadInt("playerid", playerid); }
void GameDefaults::PLAYERID(std::int32_t value) { WriteInt("playerid", playerid, value); }
std::int32_t GameDefaults::LASTCOLOR() { return ReadInt("lastcolor", lastcolor); }
void GameDefaults::LASTCOLOR(std::int32_t value) { WriteInt("lastcolor", lastcolor, value); }
std::string GameDefaults::PROFILEPIC() { return ReadText("profilepic", profilepic); }
void GameDefaults::PROFILEPIC(const std::string& value) { WriteText("profilepic", profilepic, value); }
std::string GameDefaults::USERID() { return ReadText("userid", userid); }
void GameDefaults::USERID(const std::string& value) { WriteText("userid", userid, value); }
std::string GameDefaults::PUSHID() { return ReadText("pushid", pushid); }
void GameDefaults::PUSHID(const std::string& value) { WriteText("pushid", pushid, value); }
std::string GameDefaults::USERNAME() { return ReadText("username", username); }
void GameDefaults::USERNAME(const std::string& value) { WriteText("username", username, value); }
std::string GameDefaults::FULLNAME() { return ReadText("fullname", fullname); }
void GameDefaults::FULLNAME(const std::string& value) { WriteText("fullname", fullname, value); }
std::string GameDefaults::EMAIL() { return ReadText("email", email); }
void GameDefaults::EMAIL(const std::string& value) { WriteText("email", email, value); }
std::string GameDefaults::PHONE() { return ReadText("phone", phone); }
void GameDefaults::PHONE(const std::string& value) { WriteText("phone", phone, value); }
std::string GameDefaults::REFCODE() { return ReadText("refcode", refcode); }
void GameDefaults::REFCODE(const std::string& value) { WriteText("refcode", refcode, value); }
std::string GameDefaults::AUTH_KEY() { return ReadText("auth_key", auth_key); }
void GameDefaults::AUTH_KEY(const std::string& value) { WriteText("auth_key", auth_key, value); }
float GameDefaults::WALLET() { return ReadFloat("wallet", wallet); }
void GameDefaults::WALLET(float value) { WriteFloat("wallet", wallet, value); }
// The leading underscore is part of the stored key, here and in the three switches below.
float GameDefaults::WINAMOUNT() { return ReadFloat("_winamount", _winamount); }
void GameDefaults::WINAMOUNT(float value) { WriteFloat("_winamount", _winamount, value); }
bool GameDefaults::VIBRATION() { return ReadBool("_vibration", _vibration); }
void GameDefaults::VIBRATION(bool value) { WriteBool("_vibration", _vibration, value); }
bool GameDefaults::NOTIFICATION() { return ReadBool("_notification", _notification); }
void GameDefaults::NOTIFICATION(bool value) { WriteBool("_notification", _notification, value); }
bool GameDefaults::ANIMATION() { return ReadBool("_animation", _animation); }
void GameDefaults::ANIMATION(bool value) { WriteBool("_animation", _animation, value); }
std::int32_t GameDefaults::TOTALMATCH() { return ReadInt("total_match", total_match); }
void GameDefaults::TOTALMATCH(std::int32_t value) { WriteInt("total_match", total_match, value); }
std::int32_t GameDefaults::TOTALWINMATCH() { return ReadInt("total_win", total_win); }
void GameDefaults::TOTALWINMATCH(std::int32_t value) { WriteInt("total_win", total_win, value); }
std::string GameDefaults::WHATSUPNO() { return ReadText("whatsupno", whatsupno); }
void GameDefaults::WHATSUPNO(const std::string& value) { WriteText("whatsupno", whatsupno, value); }
std::string GameDefaults::CONTACTEMAIL() { return ReadText("contactemail", contactemail); }
void GameDefaults::CONTACTEMAIL(const std::string& value) { WriteText("contactemail", contactemail, value); }

// Both address getters return a reference to the static string itself, so a reference kept by a
// caller shows a later replacement.
const std::string& GameDefaults::APIURL() { return apiUrl_; }
const std::string& GameDefaults::SOCKETURL() { return socketUrl_; }

// Ignoring empty input also keeps back() valid, as it is undefined on an empty string. "host/api"
// is stored as "host/api/", while "host/api/" stays unchanged.
void GameDefaults::SetAPIURL(const std::string& url) {
    if (url.empty()) return;
    apiUrl_ = url;
    if (apiUrl_.back() != '/') apiUrl_ += '/';
}

// Unlike the API address, this one is kept exactly as given, with no slash added.
void GameDefaults::SetSOCKETURL(const std::string& url) {
    if (!url.empty()) socketUrl_ = url;
}

void GameDefaults::MyLog(std::string_view s) { engine::Log::Info(s); }

// The two setters empty the in-memory fields as well as the entries, which wiping the store alone
// would not do. The remaining fields keep their old values until their getters next read the
// emptied store. The setters must run before the wipe, since afterwards they would put their two
// entries back.
void GameDefaults::DeleteAll() {
    AUTH_KEY("");
    PROFILEPIC("");
    if (engine::KeyValueStore* store = SecurePrefs::Store()) store->DeleteAll();
    SaveNow();
}

// Pairs each listed name with a function that calls the getter, so nothing is read until the loop
// below runs. Listing therefore also refreshes the fields. A new property needs its own row here
// to appear.
nlohmann::json GameDefaults::PropertiesJson() {
    using Reader = std::function<nlohmann::json()>;
    const std::pair<const char*, Reader> properties[] = {
        {"EMAIL_VERIFIED", [] { return nlohmann::json(EMAIL_VERIFIED()); }},
        {"MOBILE_VERIFIED", [] { return nlohmann::json(MOBILE_VERIFIED()); }},
        {"PLAYERID", [] { return nlohmann::json(PLAYERID()); }},
        {"LASTCOLOR", [] { return nlohmann::json(LASTCOLOR()); }},
        {"PROFILEPIC", [] { return nlohmann::json(PROFILEPIC()); }},
        {"USERID", [] { return nlohmann::json(USERID()); }},
        {"PUSHID", [] { return nlohmann::json(PUSHID()); }},
        {"USERNAME", [] { return nlohmann::json(USERNAME()); }},
        {"FULLNAME", [] { return nlohmann::json(FULLNAME()); }},
        {"EMAIL", [] { return nlohmann::json(EMAIL()); }},
        {"PHONE", [] { return nlohmann::json(PHONE()); }},
        {"REFCODE", [] { return nlohmann::json(REFCODE()); }},
        // The sign-in key is a secret: the listing only tells whether there is one.
        {"AUTH_KEY", [] { return nlohmann::json(AUTH_KEY().empty() ? "" : "***"); }},
        {"WALLET", [] { return nlohmann::json(AsListed(WALLET())); }},
        {"WINAMOUNT", [] { return nlohmann::json(AsListed(WINAMOUNT())); }},
        {"VIBRATION", [] { return nlohmann::json(VIBRATION()); }},
        {"NOTIFICATION", [] { return nlohmann::json(NOTIFICATION()); }},
        {"ANIMATION", [] { return nlohmann::json(ANIMATION()); }},
        {"TOTALMATCH", [] { return nlohmann::json(TOTALMATCH()); }},
        {"TOTALWINMATCH", [] { return nlohmann::json(TOTALWINMATCH()); }},
        {"WHATSUPNO", [] { return nlohmann::json(WHATSUPNO()); }},
        {"CONTACTEMAIL", [] { return nlohmann::json(CONTACTEMAIL()); }},
    };
    nlohmann::json listed = nlohmann::json::object();
    // A JSON object of this library sorts its names by default, so the order of the table does not
    // show in the result.
    for (const auto& [name, read] : properties) listed[name] = read();
    return listed;
}

// The properties appear under their property names, such as "WALLET", while the three entries
// added here appear under their stored keys.
nlohmann::json GameDefaults::StoredKeysJson() {
    nlohmann::json listed = PropertiesJson();
    listed[kSoundStateMusicKey] = SoundStateMusicStored();
    std::string mobile, password;
    SecurePrefs::GetString("mobile", mobile);
    SecurePrefs::GetString("password", password);
    listed["mobile"] = mobile;
    listed["password"] = password.empty() ? "" : "***";
    return listed;
}

std::int32_t GameDefaults::SoundStateMusicStored() {
    // The test groups as (no store or switch on) ? 1 : 0. The null check has to come first because
    // the second half dereferences the store.
    engine::KeyValueStore* store = SecurePrefs::Store();
    // The sound manager owns the key's form; a missing store reads as the default, on.
    return !store || SoundManager::StoredSoundStateMusic(*store) ? 1 : 0;
}

// Without a store the value is dropped after the log line, and SoundStateMusicStored goes on
// reporting 1. Otherwise the integer is stored as its decimal text, so 0 becomes "0".
void GameDefaults::SetSoundStateMusicStored(std::int32_t value) {
    engine::KeyValueStore* store = SecurePrefs::Store();
    if (!store) {
        engine::Log::Error("GameDefaults: sound setting written before a settings store was attached");
        return;
    }
    store->Set(kSoundStateMusicKey, std::to_string(value));
    SaveNow();
}

}  // namespace tolvani
