/*
 * Runs a node script as a child process and talks to it over two pipes: commands go to its stdin
 * as lines, and answers come back as JSON lines on its stdout. The constructor blocks until the
 * script's first line gives its ports, which also keeps that line from being taken for the answer
 * to a command. Bytes read past a newline wait in pending_ for the next read. The rest of the code
 * makes short-lived certificates with the openssl command and looks up a loopback port for tests
 * that need a refused connection.
 */
#include "FixtureProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tolvani::net::testing {

FixtureProcess::FixtureProcess(const std::string& script, std::vector<std::string> arguments) {
    int toChild[2];
    int fromChild[2];
    // Without pipes pid_ stays -1, so Started() is false and Stop() does nothing.
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    std::vector<std::string> command = {"node", std::string(TOLVANI_NET_FIXTURE_DIR) + "/" + script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Built before fork: the child of a threaded process may only exec.
    std::vector<char*> argv;
    // These pointers lead into the strings of command, which must not change until the exec.
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execvp("node", argv.data());
        // Reached only if execvp fails. _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    // The parent must drop its copies of the child's ends: with fromChild[1] still open here,
    // read() would not report end of file after the child's death.
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    // Writing to a child that has died then makes write() fail in Command() instead of killing the
    // test process.
    signal(SIGPIPE, SIG_IGN);
    // Parsing without exceptions turns an empty or malformed line into a value that is no object,
    // so the ports stay 0 and Started() is false.
    nlohmann::json first = nlohmann::json::parse(ReadLine(std::chrono::seconds(20)), nullptr, false);
    if (first.is_object()) {
        port_ = first.value("port", 0);
        proxyPort_ = first.value("proxyPort", 0);
    }
}

FixtureProcess::~FixtureProcess() { Stop(); }

void FixtureProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Reaps the child, which would otherwise stay behind as a zombie. Setting pid_ to -1
    // afterwards makes a second Stop(), such as the destructor's, do nothing.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    close(input_);
    close(output_);
}

std::string FixtureProcess::ReadLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd ready{output_, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the top, where the deadline decides.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t got = read(output_, buffer, sizeof buffer);
        if (got <= 0) return {};
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

nlohmann::json FixtureProcess::Command(const std::string& line, std::chrono::milliseconds timeout) {
    std::string text = line + "\n";
    if (write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return nullptr;
    return nlohmann::json::parse(ReadLine(timeout), nullptr, false);
}

TestCertificates::TestCertificates() {
    char pattern[] = "/tmp/tolvani-certs-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    std::string f = folder_;
    std::string script =
        "cd " + f + " && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj '/CN=Tolvani Test CA' >/dev/null 2>&1 && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
        "-subj '/CN=localhost' >/dev/null 2>&1 && "
        "printf 'subjectAltName=DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf >/dev/null 2>&1 && "
        // The same name as a common name only, without subject alternative names.
        "printf 'basicConstraints=CA:FALSE\\n' > cn-only.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out cn-only.pem -days 2 "
        "-extfile cn-only.cnf >/dev/null 2>&1";
    // The steps are chained with &&, so one that fails makes the whole status non-zero.
    ready_ = std::system(script.c_str()) == 0;
}

TestCertificates::~TestCertificates() {
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

int UnusedPort() {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then tells which one it was.
    address.sin_port = 0;
    bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    close(socket);
    return port;
}

}  // namespace tolvani::net::testing
