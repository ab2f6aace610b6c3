#pragma once
// The payload of an event sent to the match server: one JSON object whose values are all JSON
// strings. Integers go as decimal text, booleans as "True" or "False", the dice queue as the text
// of a JSON array with no spaces ("[6,1]", "[]" when empty).

#include <nlohmann/json.hpp>

#include <concepts>
#include <span>
#include <string>
#include <string_view>

namespace tolvani {

class SentPayload {
public:
    SentPayload& Add(const std::string& key, std::string_view text);
    SentPayload& Add(const std::string& key, const char* text) { return Add(key, std::string_view(text)); }
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    SentPayload& Add(const std::string& key, Integer number) {
        return Add(key, std::string_view(std::to_string(number)));
    }
    SentPayload& AddBool(const std::string& key, bool value);
    SentPayload& AddDiceQueue(const std::string& key, std::span<const int> dice);

    const nlohmann::json& Json() const { return json_; }
    nlohmann::json Take() { return std::move(json_); }

    static std::string BoolText(bool value) { return value ? "True" : "False"; }
    static std::string DiceQueueText(std::span<const int> dice);

private:
    nlohmann::json json_ = nlohmann::json::object();
};

}  // namespace tolvani
