/*
 * Stores each value as text under its key in one JSON object; adding a key again replaces its
 * earlier value, and each call returns the payload so that calls can be chained.
 */
#include "online/SentPayload.h"

namespace tolvani {

SentPayload& SentPayload::Add(const std::string& key, std::string_view text) {
    json_[key] = std::string(text);
    return *this;
}

SentPayload& SentPayload::AddBool(const std::string& key, bool value) { return Add(key, BoolText(value)); }

SentPayload& SentPayload::AddDiceQueue(const std::string& key, std::span<const int> dice) {
    return Add(key, DiceQueueText(dice));
}

std::string SentPayload::DiceQueueText(std::span<const int> dice) {
    std::string text = "[";
    for (std::size_t i = 0; i < dice.size(); ++i) {
        // The comma goes before each die except the first, so none trails.
        if (i > 0) text.push_back(',');
        text += std::to_string(dice[i]);
    }
    text.push_back(']');
    return text;
}

}  // namespace tolvani
