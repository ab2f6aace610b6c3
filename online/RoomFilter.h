#pragma once
// Events for another table are ignored: a handled event that carries "room" goes on only when
// that room is the current table's room code.

#include <nlohmann/json.hpp>

#include <string_view>

namespace tolvani {

class RoomFilter {
public:
    // The payload's "room", read as a text key, equals the current room code. A payload without a
    // readable "room" is not for this table.
    static bool IsCurrentRoom(const nlohmann::json& payload, std::string_view currentRoom);
    // "startGameAbort": the room value (read by value) and the current code compared as numbers;
    // false when either is not a number.
    static bool IsCurrentRoomNumerically(const nlohmann::json& roomValue, std::string_view currentRoom);
};

}  // namespace tolvani
