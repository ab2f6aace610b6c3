#pragma once
// A child program spoken to in lines: one command line in, one JSON line out. The end-to-end
// tests drive the game's --headless program and the stand-in servers' test helper this way.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tolvani::testing {

class LineProcess {
public:
    // Starts `program` with `arguments`. Standard error goes to /dev/null, or with TOLVANI_E2E_STDERR
    // set to a path, to that path followed by the test's process id and the child's number.
    LineProcess(const std::string& program, const std::vector<std::string>& arguments);
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;
    ~LineProcess();

    bool Running() const { return pid_ > 0; }
    // The next line as JSON; null when none came within the wall-clock limit or it was not JSON.
    nlohmann::json ReadJson(double seconds = 20);
    nlohmann::json Send(const std::string& command, double seconds = 20);
    // Closes standard input and waits for the end (killing the program after `seconds`).
    void Stop(double seconds = 10);

private:
    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

}  // namespace tolvani::testing
