#pragma once
// A fixture server (node) started by a test: its port, its command line on stdin, and its end.

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace tolvani::net::testing {

class FixtureProcess {
public:
    // Starts `node <script> <arguments...>` from the fixture folder and waits for its first line.
    FixtureProcess(const std::string& script, std::vector<std::string> arguments);
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;
    ~FixtureProcess();

    bool Started() const { return pid_ > 0 && port_ > 0; }
    int Port() const { return port_; }
    int ProxyPort() const { return proxyPort_; }
    // Sends one command line and returns the server's JSON answer (null on time-out).
    nlohmann::json Command(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Stop();

private:
    std::string ReadLine(std::chrono::milliseconds timeout);

    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int port_ = 0;
    int proxyPort_ = 0;
    std::string pending_;
};

// A throw-away CA and server certificates for "localhost" only, made with the openssl command.
class TestCertificates {
public:
    TestCertificates();
    ~TestCertificates();
    bool Ready() const { return ready_; }
    std::string CaFile() const { return folder_ + "/ca.pem"; }
    std::string CertFile() const { return folder_ + "/server.pem"; }
    std::string KeyFile() const { return folder_ + "/server.key"; }
    // A certificate from the same CA and with the same key that names "localhost" by its common
    // name only, with no subject alternative names.
    std::string CommonNameOnlyCertFile() const { return folder_ + "/cn-only.pem"; }

private:
    std::string folder_;
    bool ready_ = false;
};

// A loopback port that nothing listens on (bound, then released).
int UnusedPort();

}  // namespace tolvani::net::testing
