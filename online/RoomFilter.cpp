/*
 * Decides whether a received event belongs to the current table by comparing the room in its
 * payload with the current room code. One check compares the two as text, so "042" and "42"
 * differ; the other turns both into whole numbers first, so they match. Neither keeps state, and a
 * room that cannot be read counts as no match.
 */
#include "online/RoomFilter.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "online/ReceivedKeys.h"

namespace tolvani {
namespace {

std::optional<long long> WholeNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    long long number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end test refuses text that is only partly a number: "42a" and "4 2" stop early and give
    // nothing, while " 42 " has already lost its spaces.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

}  // namespace

bool RoomFilter::IsCurrentRoom(const nlohmann::json& payload, std::string_view currentRoom) {
    std::optional<std::string> room = JsonToString(KeyOf(payload, "room"));
    return room && *room == currentRoom;
}

bool RoomFilter::IsCurrentRoomNumerically(const nlohmann::json& roomValue, std::string_view currentRoom) {
    std::optional<long long> current = WholeNumber(currentRoom);
    if (!current) return false;
    std::optional<long long> room;
    // The library also reports unsigned values as integers, so they are tested first; one above
    // the signed maximum leaves room empty instead of wrapping to a negative number.
    if (roomValue.is_number_unsigned()) {
        if (roomValue.get<unsigned long long>() <= 9223372036854775807ull)
            room = static_cast<long long>(roomValue.get<unsigned long long>());
    } else if (roomValue.is_number_integer()) {
        room = roomValue.get<long long>();
    }
    if (roomValue.is_number_float()) {
        double number = roomValue.get<double>();
        // 42.0 can match "42" but 42.5 cannot; the 9e18 bound keeps the cast inside the range of
        // long long.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9e18) room = static_cast<long long>(number);
    } else if (roomValue.is_string()) {
        room = WholeNumber(roomValue.get_ref<const std::string&>());
    }
    return room && *room == *current;
}

}  // namespace tolvani
