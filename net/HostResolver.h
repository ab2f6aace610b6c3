#pragma once
// Name resolution for the WebSocket sessions. Internal to net/ (it pulls in Asio).
//
// An address given as digits is taken as it is. A name is looked up with the system's resolver,
// which only blocks: on a helper thread of its own, one per lookup, that hands its one answer
// back through an eventfd the session's loop waits on, so the loop itself never blocks and never
// locks. A lookup abandoned by its session finishes on its own and is dropped.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvani::net {

class HostResolver {
public:
    using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
    // `error` is empty on success. Never called from inside Resolve().
    using Done = std::function<void(const std::string& error, Endpoints endpoints)>;

    explicit HostResolver(boost::asio::io_context& io);
    ~HostResolver();
    HostResolver(const HostResolver&) = delete;
    HostResolver& operator=(const HostResolver&) = delete;

    void Resolve(const std::string& host, const std::string& port, Done done);
    // The answer of a lookup under way is dropped; `done` is not called.
    void Cancel();

private:
    struct Answer;
    boost::asio::io_context& io_;
    boost::asio::posix::stream_descriptor wake_;
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

}  // namespace tolvani::net
