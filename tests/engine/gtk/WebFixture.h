#pragma once
// What the GTK tests run against: their own Xvfb display (a free one that Xvfb picks) and the
// stand-in web API with one account plus a few pages of the tests' own (webview_fixture.js).
// Both are started once a test process and stopped at its end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tolvani::engine::test {

// Sets an environment variable for one test, and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A child process with a pipe on its standard output (and, optionally, its standard input).
struct Child {
    pid_t pid = -1;
    int out = -1;
    int in = -1;

    // The child gets SIGTERM when this process ends, even by a crash, so no display server
    // outlives its test on a shared machine.
    bool Start(const std::vector<std::string>& arguments, bool withInput) {
        int outPipe[2], inPipe[2] = {-1, -1};
        if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
        if (withInput && pipe2(inPipe, O_CLOEXEC) != 0) return false;
        std::vector<char*> argv;
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            dup2(outPipe[1], 1);
            if (withInput) dup2(inPipe[0], 0);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        out = outPipe[0];
        if (withInput) {
            close(inPipe[0]);
            in = inPipe[1];
        }
        return pid > 0;
    }

    // One line of output, or nothing when none came within the time.
    std::optional<std::string> ReadLine(double seconds) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (poll(&ready, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0) continue;
            char c;
            if (read(out, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
        return std::nullopt;
    }

    void Stop() {
        if (in >= 0) close(in);  // the fixture server ends when its input closes
        if (pid > 0) {
            if (in < 0) kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (out >= 0) close(out);
        pid = -1, in = -1, out = -1;
    }
};

struct WebFixture {
    std::string problem;        // no display: the tests skip
    std::string serverProblem;  // no stand-in web API: the tests fail
    std::string depositUrl;
    std::string pagesUrl;

    static WebFixture& Instance() {
        static WebFixture fixture;
        return fixture;
    }
    ~WebFixture() {
        server.Stop();
        display.Stop();
    }

private:
    WebFixture() {
        // Xvfb picks a free display itself and writes its number once it accepts clients.
        if (!display.Start({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, false)) {
            problem = "no display server: Xvfb could not start";
            return;
        }
        const auto number = display.ReadLine(20);
        if (!number) {
            problem = "no display server: Xvfb did not report a display";
            return;
        }
        setenv("DISPLAY", (":" + *number).c_str(), 1);
        // The file chooser saves its settings; a test keeps them in memory, away from the user's.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        if (!server.Start({"node", TOLVANI_WEBVIEW_FIXTURE, TOLVANI_SOURCE_ROOT}, true)) {
            serverProblem = "node could not start the stand-in web API";
            return;
        }
        const auto line = server.ReadLine(30);
        const nlohmann::json addresses = nlohmann::json::parse(line.value_or(""), nullptr, false);
        if (!addresses.is_object()) {
            serverProblem = "the stand-in web API did not start";
            return;
        }
        depositUrl = addresses["deposit"];
        pagesUrl = addresses["pages"];
    }
    Child display;
    Child server;
};

}  // namespace tolvani::engine::test
