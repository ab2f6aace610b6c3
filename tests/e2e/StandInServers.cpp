/*
 * Runs the servers' node script as a child process joined to the test by two pipes. The
 * constructor forks, passes the options as a JSON argument and reads one line of JSON with both
 * ports from the child's standard output. Without that line the ports stay 0, and Started() is
 * false. The destructor closes the child's input, sends SIGTERM and waits for the child to end.
 */
#include "tests/e2e/StandInServers.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace tolvani::testing {

StandInServers::StandInServers(const nlohmann::json& options) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    const std::string script = std::string(TOLVANI_E2E_DIR) + "/stand-in.js";
    const std::string argument = options.dump();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execlp("node", "node", script.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    // With the parent's copy of the write end closed, a child that exits gives end of file, and
    // the loop stops before the deadline.
    close(fromChild[1]);
    input_ = toChild[1];
    // The first line carries the ports; node starts in well under the deadline.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd watch{fromChild[0], POLLIN, 0};
        // The short timeout lets the loop check the deadline even if the child stays silent.
        if (poll(&watch, 1, 200) <= 0) continue;
        char buffer[256];
        const ssize_t got = read(fromChild[0], buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    close(fromChild[0]);
    const auto ports = nlohmann::json::parse(line.substr(0, line.find('\n')), nullptr, false);
    if (ports.is_object()) {
        apiPort_ = ports.value("apiPort", 0);
        socketPort_ = ports.value("socketPort", 0);
    }
}

StandInServers::~StandInServers() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace tolvani::testing
