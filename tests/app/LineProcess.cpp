/*
 * Runs a child with its standard input and output on pipes and trades lines with it. Replies are
 * matched to commands by order alone, so a line left unread is what the next Send returns. Bytes
 * past the first newline wait in pending_ for the next read. Stop sets the process id and both
 * descriptors to -1, which makes later calls return null or do nothing.
 */
#include "tests/app/LineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace tolvani::testing {

LineProcess::LineProcess(const std::string& program, const std::vector<std::string>& arguments) {
    // A child that died must fail the test with its message, not end the test program by a signal.
    signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Named before the fork: the child may only make system calls until it runs the program.
    static int started = 0;
    const char* keep = std::getenv("TOLVANI_E2E_STDERR");
    const std::string errorPath =
        keep ? std::string(keep) + "." + std::to_string(getpid()) + "-" + std::to_string(++started) : std::string("/dev/null");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        const int null = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null >= 0) dup2(null, 2);
        // The child must not hold the write end of its own input, or it would see no end of input
        // when the parent closes its side.
        close(toChild[1]);
        close(fromChild[0]);
        execvp(program.c_str(), argv.data());
        // Reached only when the program could not be run; _exit skips the exit handlers and stdio
        // buffers copied from the parent.
        _exit(127);
    }
    close(toChild[0]);
    // With this copy left open, read would not report the end of output after the child exits.
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    if (pid_ < 0) Stop();
}

LineProcess::~LineProcess() { Stop(2); }

nlohmann::json LineProcess::ReadJson(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return nlohmann::json::parse(line, nullptr, false).is_discarded() ? nlohmann::json() : nlohmann::json::parse(line);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (output_ < 0 || left.count() <= 0) return nullptr;
        pollfd wait{output_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides.
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[1 << 16];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        // At the end of output an unfinished last line stays in pending_ and is not returned.
        if (got <= 0) return nullptr;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

nlohmann::json LineProcess::Send(const std::string& command, double seconds) {
    if (input_ < 0) return nullptr;
    const std::string line = command + "\n";
    if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return nullptr;
    return ReadJson(seconds);
}

void LineProcess::Stop(double seconds) {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                // Collects the killed child, so no zombie remains.
                waitpid(pid_, &status, 0);
                break;
            }
            // Polling no descriptors is a 20 ms sleep between checks.
            pollfd none{-1, 0, 0};
            poll(&none, 0, 20);
        }
    }
    pid_ = -1;
    if (output_ >= 0) close(output_);
    output_ = -1;
}

}  // namespace tolvani::testing
