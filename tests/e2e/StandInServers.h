#pragma once
// The stand-in servers of server/, started by a test on free loopback ports in test mode, and
// stopped when the object goes (closing the pipe ends them even if the test dies).

#include <nlohmann/json.hpp>

#include <string>

namespace tolvani::testing {

class StandInServers {
public:
    explicit StandInServers(const nlohmann::json& options = nlohmann::json::object());
    StandInServers(const StandInServers&) = delete;
    StandInServers& operator=(const StandInServers&) = delete;
    ~StandInServers();

    bool Started() const { return apiPort_ > 0 && socketPort_ > 0; }
    std::string ApiUrl() const { return "http://127.0.0.1:" + std::to_string(apiPort_) + "/"; }
    std::string SocketUrl() const {
        return "ws://127.0.0.1:" + std::to_string(socketPort_) + "/socket.io/?EIO=4&transport=websocket";
    }

private:
    int pid_ = -1;
    int input_ = -1;
    int apiPort_ = 0;
    int socketPort_ = 0;
};

}  // namespace tolvani::testing
