#pragma once
// Values kept in the settings store as scrambled, self-checking text.
//
// Each entry is stored as Base64 of (10-letter check digest of value + key name, then the value's
// UTF-16 units XOR a key made from the device identifier and the key name), written as UTF-8 (see
// Utf16Text.h for how lone surrogates are carried). An entry edited by hand, moved to another key
// or copied from another device fails its check and reads as the fallback value.
//
// Text crosses this interface as UTF-8. All calls come from the frame thread; nothing throws on
// bad stored data. Attach() must be called before the first use; until then reads find nothing
// and writes are dropped (and logged).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/KeyValueStore.h"
#include "tolvani/BuildSettings.h"

namespace tolvani {

class SecurePrefs {
public:
    static constexpr std::string_view MD5_KEY = build::kMd5Key;
    static constexpr std::int32_t lengthOfFinalMD5 = 10;
    // The scramble key: a built-in text until Init() replaces it with the device identifier.
    static inline std::string Key = build::kScrambleSeedKey;
    static inline bool initiated = false;

    // Chooses the settings store and where the device identifier comes from. Init() runs again at
    // the next use, so attaching another identifier behaves like moving to another device.
    static void Attach(engine::KeyValueStore* store, std::function<std::string()> deviceIdentifier);
    static engine::KeyValueStore* Store() { return store_; }

    // An empty or missing value writes nothing: the entry keeps what it held.
    static void SetString(const std::string& key, std::optional<std::string_view> data);
    static void SetInt(const std::string& key, std::int32_t data);
    static void SetFloat(const std::string& key, float data);

    // An absent key gives success with "" / 0 / 0. A failed check gives failure with "" / -1 / -1,
    // and so does a checked value that is not a number of the asked type.
    static bool GetString(const std::string& key, std::string& data);
    static bool GetInt(const std::string& key, std::int32_t& data);
    static bool GetFloat(const std::string& key, float& data);

    // Makes every change durable; false when the store could not be written.
    static bool Save();

    static std::string Encrypt(std::string_view data, std::string_view additionalKey);
    // Failure: data is "<<0>>" when the check fails, "" when e does not decode to a stored form.
    static bool Decrypt(const std::string& e, std::string& data, std::string_view additionalKey);
    static std::string CustomMD5(std::string_view data);
    static void Init();

    static std::string EncodeTo64(std::string_view text);
    // Empty when the text is not canonical standard Base64 (alphabet, padding and length).
    static std::optional<std::string> DecodeFrom64(std::string_view encoded);

    // The decimal form floats are stored in: the shortest text that reads back as the same float.
    static std::string FloatText(float value);
    static std::optional<float> ParseFloat(std::string_view text);
    static std::optional<std::int32_t> ParseInt(std::string_view text);

private:
    static std::u16string DiffuseStrings(std::u16string_view d1, std::u16string_view d2);
    static std::u16string Digest(std::u16string_view data);
    static std::u16string Scramble(std::u16string_view units, std::string_view additionalKey);

    static inline engine::KeyValueStore* store_ = nullptr;
    static inline std::function<std::string()> deviceIdentifier_;
};

}  // namespace tolvani
