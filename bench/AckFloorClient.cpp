// The floor of the acknowledgement round trip: the least a client can do against the same local
// socket.io server. One blocking socket, a WebSocket handshake written by hand, one pre-encoded
// (and pre-masked) event frame sent again and again, and the reply read by its frame header
// alone, with no parsing of what it says. bench/ack_roundtrip.sh runs it between the clients.
//
//   AckFloorClient --url ws://127.0.0.1:PORT/socket.io/?EIO=4&transport=websocket [--count N] [--warmup W]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Owns the socket and one receive buffer with a read position, which the handshake and the frame
// reader share: each takes its bytes from the front and moves the position on, leaving whatever
// arrived early for the next call. ReadHttpHeader must come first, because it checks the status
// line at the very start of the buffer; ReadFrame then takes one frame a call. Reads and writes
// block, and Fill and WriteAll give false once the socket fails or closes.
class Connection {
public:
    explicit Connection(int fd) : fd_(fd) {}
    ~Connection() { close(fd_); }

    bool WriteAll(const std::string& bytes) {
        std::size_t done = 0;
        // write may take only part of the bytes, so each pass goes on from where the last one
        // stopped.
        while (done < bytes.size()) {
            ssize_t wrote = write(fd_, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) return false;
            done += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    // Reads until `count` bytes are buffered.
    bool Fill(std::size_t count) {
        // Only bytes past at_ count. A read can bring more than was asked for, such as the start
        // of the next frame, and the surplus stays buffered.
        while (buffer_.size() - at_ < count) {
            char chunk[65536];
            ssize_t got = read(fd_, chunk, sizeof chunk);
            if (got <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }

    bool ReadHttpHeader() {
        for (;;) {
            // The search starts over from at_ after each read, so a blank line split between two
            // reads is still found.
            std::size_t end = buffer_.find("\r\n\r\n", at_);
            if (end != std::string::npos) {
                at_ = end + 4;
                return buffer_.compare(0, 12, "HTTP/1.1 101") == 0;
            }
            // Asking for one byte more than is buffered forces at least one read.
            if (!Fill(buffer_.size() - at_ + 1)) return false;
        }
    }

    // One server frame (never masked): its payload's first byte, and whether it was a ping ("2").
    bool ReadFrame(bool& ping) {
        if (!Fill(2)) return false;
        // The low seven bits are the length itself up to 125; 126 and 127 say that a 2-byte or
        // 8-byte big-endian length follows.
        std::size_t length = static_cast<unsigned char>(buffer_[at_ + 1]) & 0x7f;
        std::size_t header = 2;
        if (length == 126) {
            if (!Fill(4)) return false;
            // Bytes 0x01 0x2c give 1 * 256 + 44 = 300.
            length = (static_cast<unsigned char>(buffer_[at_ + 2]) << 8) | static_cast<unsigned char>(buffer_[at_ + 3]);
            header = 4;
        } else if (length == 127) {
            if (!Fill(10)) return false;
            length = 0;
            for (int i = 2; i < 10; ++i) length = (length << 8) | static_cast<unsigned char>(buffer_[at_ + static_cast<std::size_t>(i)]);
            header = 10;
        }
        if (!Fill(header + length)) return false;
        // A ping arrives as 0x81 0x01 '2': length 1, header 2, so at_ moves on by 3. The length
        // test comes first, so an empty payload is never looked into.
        ping = length == 1 && buffer_[at_ + header] == '2';
        at_ += header + length;
        // Once everything is consumed the buffer starts again from zero, which keeps it from
        // growing over thousands of replies.
        if (at_ == buffer_.size()) {
            buffer_.clear();
            at_ = 0;
        }
        return true;
    }

private:
    int fd_;
    std::string buffer_;
    // Index in buffer_ of the first byte not yet consumed.
    std::size_t at_ = 0;
};

// A client frame: text, final, masked with a fixed key (the server only unmasks it).
std::string MaskedTextFrame(const std::string& payload) {
    const unsigned char mask[4] = {0x37, 0xfa, 0x21, 0x3d};
    std::string frame;
    frame.push_back(static_cast<char>(0x81));
    // The 0x80 bit in the length byte marks the frame as masked. The second form has a 16-bit
    // length, so a payload may be at most 65535 bytes.
    if (payload.size() < 126) {
        frame.push_back(static_cast<char>(0x80 | payload.size()));
    } else {
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(payload.size() >> 8));
        frame.push_back(static_cast<char>(payload.size() & 0xff));
    }
    frame.append(reinterpret_cast<const char*>(mask), 4);
    // "40" is 0x34 0x30, which the first two key bytes turn into 0x03 0xca; the key starts over
    // every four bytes.
    for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url;
    int count = 1000;
    int warmup = 5000;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--url") url = argv[i + 1];
        else if (flag == "--count") count = std::atoi(argv[i + 1]);
        else if (flag == "--warmup") warmup = std::atoi(argv[i + 1]);
    }
    // ws://HOST:PORT/TARGET, loopback only.
    std::size_t hostStart = url.find("://");
    std::size_t colon = hostStart == std::string::npos ? std::string::npos : url.find(':', hostStart + 3);
    std::size_t slash = colon == std::string::npos ? std::string::npos : url.find('/', colon);
    if (url.rfind("ws://", 0) != 0 || slash == std::string::npos) {
        std::fprintf(stderr, "usage: %s --url ws://127.0.0.1:PORT/socket.io/?EIO=4&transport=websocket [--count N] [--warmup W]\n", argv[0]);
        return 2;
    }
    std::string host = url.substr(hostStart + 3, colon - hostStart - 3);
    int port = std::atoi(url.substr(colon + 1, slash - colon - 1).c_str());
    std::string target = url.substr(slash);

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    // Small frames go out at once instead of being held back to be joined with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    // From here the connection closes the socket on every return.
    Connection connection(fd);
    bool ping = false;
    // The order is the protocol's: the server speaks first after the upgrade, and its open packet
    // must be consumed before the answer to "40" can be told apart from it. The first failure
    // skips the rest.
    bool ready = connection.WriteAll("GET " + target + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n") &&
                 connection.ReadHttpHeader() && connection.ReadFrame(ping) &&  // the Engine.IO open packet
                 connection.WriteAll(MaskedTextFrame("40")) && connection.ReadFrame(ping);  // the namespace
    if (!ready) {
        std::fprintf(stderr, "could not connect to %s\n", url.c_str());
        return 1;
    }
    // In "421", 4 is a message, 2 an event and 1 the acknowledgement id. The id can repeat because
    // each reply is awaited before the next emit.
    const std::string emit = MaskedTextFrame("421[\"bench\",{\"room\":\"908172\",\"dice_value\":\"6\",\"pending_dices\":\"[6,1]\"}]");
    const std::string pong = MaskedTextFrame("3");
    // The first frame that is not a ping ends the trip. Pings are answered on the way, or the
    // server would drop the connection in a long run; that work falls inside the measured time.
    auto roundTrip = [&]() {
        if (!connection.WriteAll(emit)) return false;
        for (;;) {
            if (!connection.ReadFrame(ping)) return false;
            if (!ping) return true;
            if (!connection.WriteAll(pong)) return false;
        }
    };
    for (int i = 0; i < warmup; ++i) {
        if (!roundTrip()) return 1;
    }
    std::vector<double> micros;
    // Room is made beforehand, so storing a sample does not reallocate between trips.
    micros.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!roundTrip()) return 1;
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::string line = "{\"client\":\"floor\",\"latencies_us\":[";
    for (std::size_t i = 0; i < micros.size(); ++i) line += (i ? "," : "") + std::to_string(micros[i]);
    line += "]}";
    std::puts(line.c_str());
    return 0;
}
