#pragma once
// The match server's payload records. Every field is named after its JSON key.
//
// FromJson fills a record by key name: a missing key, or one whose value has another JSON type,
// leaves the field at zero, false or empty; keys without a field are ignored. Numbers with a
// fraction are cut towards zero for integer fields; numbers out of range leave the field at zero.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tolvani::OnlinePlayClasses {

struct User {
    std::string name;
    std::string id;
    std::string numeric_id;
    std::string profile_pic;
    int position = 0;
    bool is_active = false;
    bool is_done = false;
    bool is_left = false;
    int six_rolled = 0;
    int rank = 0;
    // As received: four entries from a well-behaved server, but check the size before indexing.
    std::vector<int> tokens;
    int life = 0;
    std::string agora_token;

    static User FromJson(const nlohmann::json& json);
};

struct Table {
    std::string room;
    std::string created_by;
    int room_fee = 0;
    int no_of_players = 0;
    std::vector<User> users;
    int current_turn = 0;
    int players_done = 0;
    int players_won = 0;
    std::string room_type;

    static Table FromJson(const nlohmann::json& json);
};

// The table snapshot of join replies and "startGame".
struct RootObject {
    int status = 0;
    std::string message;
    Table table;
    int position = 0;
    int turn_start_at = 0;
    int dice = 0;
    bool game_started = false;
    std::string current_turn_type;
    int timerStart = 0;
    std::string agora_token;

    static RootObject FromJson(const nlohmann::json& json);
};

struct DeadToken {
    int user = 0;
    int token = 0;

    static DeadToken FromJson(const nlohmann::json& json);
};

// "token_killed".
struct KillElements {
    std::string room;
    std::vector<DeadToken> dead_tokens;

    static KillElements FromJson(const nlohmann::json& json);
};

struct GameData {
    int player_index = 0;
    int rank = 0;
    float amount = 0;
    std::string name;
    long long numeric_id = 0;

    static GameData FromJson(const nlohmann::json& json);
};

// "end_game".
struct GameRanks {
    std::string room;
    std::vector<GameData> game_data;

    static GameRanks FromJson(const nlohmann::json& json);
};

}  // namespace tolvani::OnlinePlayClasses
