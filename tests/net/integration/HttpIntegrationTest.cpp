// The curl client against a local node HTTP server (tests/net/fixture/http-server.js).
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "FixtureProcess.h"
#include "engine/Log.h"
#include "net/CurlHttpClient.h"

namespace tolvani::net {
namespace {

using nlohmann::json;
using testing::FixtureProcess;
using testing::TestCertificates;

// Collects six bits per character and writes a byte as soon as eight are there. For "TWE=", T (19)
// and W (22) give 1238 with 12 bits; shifting right by 4 gives 77, 'M', and leaves 4 bits. E (4)
// brings these to 10, which gives 97, 'a'. Characters outside the alphabet, such as the '='
// padding, are skipped.
std::string Base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int buffer = 0, bits = 0;
    for (char c : text) {
        auto at = alphabet.find(c);
        if (at == std::string::npos) continue;
        buffer = (buffer << 6) | static_cast<int>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

// Two lower-case digits per byte with the high half first, so 0x0f becomes "0f" and the result has
// 64 characters.
std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : digest) {
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    }
    return out;
}

// A small picture's bytes, with the NUL, CR and LF bytes that a careless encoder would damage.
std::string PngBytes() {
    // The explicit lengths here and below keep the NUL bytes: built from a plain C string, the
    // next piece would be empty because it starts with one.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png += std::string("\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 25);
    // CR, LF and two dashes are how a multipart delimiter begins, so a form reader that looked for
    // less than the full boundary would cut the picture here.
    png += std::string("\r\n--\r\n\0\xff", 8);
    png += std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    return png;
}

// Holds one server and one client per test. The server is null until StartServer(), which has to
// come before Url() because that reads the port. Tests that need other client options replace http
// before they send. Members go in reverse order, so the client is destroyed before the server it
// talks to.
class HttpIntegrationTest : public ::testing::Test {
protected:
    std::unique_ptr<FixtureProcess> server;
    std::unique_ptr<CurlHttpClient> http = std::make_unique<CurlHttpClient>();

    void StartServer(std::vector<std::string> arguments = {}) {
        server = std::make_unique<FixtureProcess>("http-server.js", std::move(arguments));
        // A failure is recorded against the test, but ASSERT_TRUE returns from this helper only.
        ASSERT_TRUE(server->Started()) << "the fixture server did not start (run scripts/install-deps.sh)";
    }
    std::string Url(const std::string& path, const std::string& scheme = "http", const std::string& host = "127.0.0.1") {
        return scheme + "://" + host + ":" + std::to_string(server->Port()) + path;
    }
    // Sends and polls until the reply arrives or the deadline passes.
    HttpReply Exchange(HttpRequest request) {
        // The optional tells "no reply yet" from a reply that is empty.
        std::optional<HttpReply> reply;
        // The handle must stay in scope, since a request is cancelled when its handle goes. It is
        // declared after reply and so destroyed first, which keeps a late callback from writing to
        // a dead variable.
        HttpRequestHandle handle = http->Send(std::move(request), [&](HttpReply r) { reply = std::move(r); });
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!reply && std::chrono::steady_clock::now() < end) {
            // A frame's worth of waiting, as the frame loop polls.
            http->WaitForNews(std::chrono::milliseconds(5));
            http->Poll();
        }
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a time-out the caller gets a default HttpReply.
        EXPECT_TRUE(reply.has_value()) << "no reply in time";
        return reply.value_or(HttpReply{});
    }
};

TEST_F(HttpIntegrationTest, UrlEncodedFormsAreSentByteForByte) {
    StartServer();
    HttpForm form;
    // The values cover the special cases of form encoding: a space, the separators & and =,
    // multi-byte UTF-8, characters with their own rules, an empty value and a number.
    form.Add("name", "A b&c=d").Add("emoji", "\xc3\xa9\xe2\x9c\x93").Add("token", "k+/=~*").Add("empty", "").Add("count", 42);
    HttpReply reply = Exchange(HttpRequest::Post(Url("/echo"), form));
    ASSERT_FALSE(reply.Failed()) << reply.error;
    json echo = json::parse(reply.body);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["contentType"], "application/x-www-form-urlencoded");
    // The server returns the body in Base64, so the comparison covers the exact bytes. A space
    // becomes '+', UTF-8 is escaped byte by byte, '~' is escaped while '*' is not, and the empty
    // field keeps its name and '='.
    EXPECT_EQ(Base64Decode(echo["body"]), "name=A+b%26c%3Dd&emoji=%C3%A9%E2%9C%93&token=k%2B%2F%3D%7E*&empty=&count=42");
}

TEST_F(HttpIntegrationTest, MultipartFormsAreSentByteForByteWithThePictureIntact) {
    StartServer();
    std::string png = PngBytes();
    HttpForm form;
    form.Add("token", "abc").AddFile("profile_pic", png, "pic.png").Add("name", "Asha \"K\"");
    HttpReply reply = Exchange(HttpRequest::Post(Url("/echo"), form));
    ASSERT_FALSE(reply.Failed()) << reply.error;
    json echo = json::parse(reply.body);
    std::string contentType = echo["contentType"];
    const std::string prefix = "multipart/form-data; boundary=";
    // rfind with position 0 is a prefix test: it can match at the start and nowhere else.
    ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
    // Taking the boundary from the header the server saw means the expected body does not depend
    // on how the client chooses it.
    std::string boundary = contentType.substr(prefix.size());
    // A part opens with "--" and the boundary and ends with CR LF; the last delimiter has "--"
    // after it too. Only the file part carries a Content-Type. The quotes in the name stay as they
    // are because they are content, not part of a header.
    std::string expected = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\nabc\r\n"
                           "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"profile_pic\"; filename=\"pic.png\"\r\n"
                           "Content-Type: image/png\r\n\r\n" + png + "\r\n"
                           "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nAsha \"K\"\r\n"
                           "--" + boundary + "--\r\n";
    EXPECT_EQ(Base64Decode(echo["body"]), expected);

    // And a standard form parser on the other side reads the same fields and the same picture.
    HttpReply parsed = Exchange(HttpRequest::Post(Url("/form"), form));
    ASSERT_FALSE(parsed.Failed()) << parsed.error;
    json fields = json::parse(parsed.body);
    EXPECT_EQ(fields["fields"], json({{"token", "abc"}, {"name", "Asha \"K\""}}));
    EXPECT_EQ(fields["files"]["profile_pic"]["filename"], "pic.png");
    EXPECT_EQ(fields["files"]["profile_pic"]["type"], "image/png");
    EXPECT_EQ(fields["files"]["profile_pic"]["size"], png.size());
    // Size and hash together show that the picture came through whole without sending it back.
    EXPECT_EQ(fields["files"]["profile_pic"]["sha256"], Sha256Hex(png));
}

TEST_F(HttpIntegrationTest, DownloadsReportProgressAndArriveWhole) {
    StartServer();
    // That is 3145745 bytes, which is no multiple of a power-of-two block, so the transfer ends on
    // a partial one.
    constexpr std::size_t kSize = 3 * 1024 * 1024 + 17;
    HttpRequest request = HttpRequest::Get(Url("/download?size=" + std::to_string(kSize)));
    request.headers.emplace_back("User-Agent", "Mozilla/5.0 (test)");
    std::vector<HttpProgress> progress;
    request.onProgress = [&](const HttpProgress& p) { progress.push_back(p); };
    HttpReply reply = Exchange(std::move(request));
    ASSERT_FALSE(reply.Failed()) << reply.error;
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(reply.body.size(), kSize);
    bool intact = true;
    // The expected bytes repeat every 251, a length that does not line up with power-of-two
    // blocks. A lost block of 4096 bytes would shift the pattern by 80 and show up. One flag
    // gathers the result, so that damage gives a single failure and not millions.
    for (std::size_t i = 0; i < kSize; ++i) intact &= static_cast<unsigned char>(reply.body[i]) == i % 251;
    EXPECT_TRUE(intact);
    ASSERT_GE(progress.size(), 2u) << "progress came in steps";
    // Equal neighbours are allowed, since progress may be reported again before more bytes arrive;
    // it must not go back.
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].received, progress[i - 1].received);
    EXPECT_EQ(progress.back().received, kSize);
    EXPECT_EQ(progress.back().total, kSize);
    EXPECT_DOUBLE_EQ(progress.back().Fraction(), 1.0);
}

TEST_F(HttpIntegrationTest, HeadersAreSentAndHttpErrorsAreRepliesNotTransportErrors) {
    StartServer();
    HttpRequest request = HttpRequest::Post(Url("/echo"), HttpForm().Add("a", "1"));
    request.headers.emplace_back("User-Agent", "Mozilla/5.0 (Windows NT 10.0; WOW64)");
    // Sent as it stands, this value would end its line and begin a header of its own. The checks
    // below expect the whole header to be left out, not just the part after the line break.
    request.headers.emplace_back("X-Injected", "a\r\nX-Evil: 1");
    HttpReply echoed = Exchange(std::move(request));
    json echo = json::parse(echoed.body);
    EXPECT_EQ(echo["userAgent"], "Mozilla/5.0 (Windows NT 10.0; WOW64)");
    EXPECT_FALSE(echo["headers"].contains("x-evil"));
    EXPECT_FALSE(echo["headers"].contains("x-injected"));

    HttpReply missing = Exchange(HttpRequest::Get(Url("/missing")));
    // A 404 is a complete answer from the server, so Failed() is false and the status and body are
    // there to read.
    EXPECT_FALSE(missing.Failed());
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "not here");
}

TEST_F(HttpIntegrationTest, ARefusedConnectionIsATransportErrorWithAnEmptyBody) {
    std::string url = "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/auto_login";
    HttpReply reply = Exchange(HttpRequest::Post(url, HttpForm().Add("token", "t")));
    EXPECT_TRUE(reply.Failed());
    // Leaving out the first letter lets the check match both "Connect" and "connect".
    EXPECT_NE(reply.error.find("onnect"), std::string::npos) << reply.error;
    EXPECT_TRUE(reply.body.empty());
    EXPECT_EQ(reply.status, 0);
}

TEST_F(HttpIntegrationTest, HttpsIsVerified) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready());
    StartServer({"--tls-cert", certificates.CertFile(), "--tls-key", certificates.KeyFile()});
    // This client is given the test CA, which the default client used further down is not.
    http = std::make_unique<CurlHttpClient>(CurlHttpOptions{certificates.CaFile()});
    HttpReply trusted = Exchange(HttpRequest::Get(Url("/missing", "https", "localhost")));
    EXPECT_FALSE(trusted.Failed()) << trusted.error;
    // A 404 can only come from the server itself, so the handshake went through.
    EXPECT_EQ(trusted.status, 404);
    // Same server and same CA, but the certificate's one alternative name is DNS:localhost, so the
    // address does not match it.
    HttpReply wrongName = Exchange(HttpRequest::Get(Url("/missing", "https", "127.0.0.1")));
    EXPECT_TRUE(wrongName.Failed());
    EXPECT_TRUE(wrongName.body.empty());

    // Here the name matches and the issuer is what fails: a client without the test CA cannot
    // build a chain to it.
    http = std::make_unique<CurlHttpClient>();
    HttpReply unknown = Exchange(HttpRequest::Get(Url("/missing", "https", "localhost")));
    EXPECT_TRUE(unknown.Failed());
    EXPECT_TRUE(unknown.body.empty());
}

TEST_F(HttpIntegrationTest, ACertificateThatNamesTheHostOnlyByItsCommonNameIsRefused) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready());
    // The CA and the key are those of the accepted case above, so the missing alternative name is
    // the one thing left to explain the refusal.
    StartServer({"--tls-cert", certificates.CommonNameOnlyCertFile(), "--tls-key", certificates.KeyFile()});
    http = std::make_unique<CurlHttpClient>(CurlHttpOptions{certificates.CaFile()});
    HttpReply reply = Exchange(HttpRequest::Get(Url("/missing", "https", "localhost")));
    EXPECT_TRUE(reply.Failed());
    EXPECT_EQ(reply.status, 0) << "no HTTP exchange took place";
    EXPECT_TRUE(reply.body.empty());
}

TEST_F(HttpIntegrationTest, ABodyPastItsLimitFailsTheRequestInsteadOfFillingTheMemory) {
    StartServer();
    CurlHttpOptions options;
    // 1 << 20 is 1048576, so 1000000 bytes fit and 1500000 do not.
    options.maxBodyBytes = 1 << 20;
    http = std::make_unique<CurlHttpClient>(options);
    struct Case {
        const char* what;
        std::string path;
        // 0 leaves the client's limit in force; another value replaces it for this request, as in
        // the third case, where 2000000 lets 1500000 bytes through.
        std::size_t requestLimit;
        bool fails;
        std::size_t size;
    } cases[] = {
        {"a body that never ends", "/endless", 0, true, 0},
        {"a body declared longer than the limit", "/download?size=1500000", 0, true, 0},
        {"a download with a limit of its own", "/download?size=1500000", 2000000, false, 1500000},
        {"a body within the limit", "/download?size=1000000", 0, false, 1000000},
    };
    for (const Case& c : cases) {
        HttpRequest request = HttpRequest::Get(Url(c.path));
        request.maxBodyBytes = c.requestLimit;
        HttpReply reply = Exchange(std::move(request));
        EXPECT_EQ(reply.Failed(), c.fails) << c.what << ": " << reply.error;
        // A request that fails on its limit hands over no part of the body, so the expected size
        // is 0.
        EXPECT_EQ(reply.body.size(), c.size) << c.what;
        if (c.fails) {
            EXPECT_NE(reply.error.find("longer than the limit"), std::string::npos) << c.what << ": " << reply.error;
        }
    }
    // The client is still fine afterwards.
    EXPECT_EQ(Exchange(HttpRequest::Get(Url("/missing"))).status, 404);
}

TEST_F(HttpIntegrationTest, ARequestWhoseOwnerIsGoneDeliversNothing) {
    StartServer();
    int delivered = 0;
    {
        HttpRequestHandle slow = http->Send(HttpRequest::Get(Url("/slow")), [&](HttpReply) { ++delivered; });
        // The request counts as in flight straight after Send(), before any Poll().
        EXPECT_EQ(http->InFlight(), 1u);
    }
    // Leaving the block destroyed the handle, which cancels the request at once, again without a
    // Poll().
    EXPECT_EQ(http->InFlight(), 0u);
    HttpRequestHandle cancelled = http->Send(HttpRequest::Get(Url("/missing")), [&](HttpReply) { ++delivered; });
    cancelled.Cancel();
    // A later request still completes, and the cancelled ones never report.
    HttpReply after = Exchange(HttpRequest::Get(Url("/missing")));
    EXPECT_EQ(after.status, 404);
    EXPECT_EQ(delivered, 0);
    // Destroying the client with transfers under way is clean too.
    HttpRequestHandle pending = http->Send(HttpRequest::Get(Url("/slow")), [&](HttpReply) { ++delivered; });
    http.reset();
    // The handle outlives its client here, so Cancel() has to cope with a client that is gone.
    pending.Cancel();
    EXPECT_EQ(delivered, 0);
}

TEST_F(HttpIntegrationTest, FetchIsAwaitableFromARoutine) {
    StartServer();
    engine::RoutineRunner runner;
    std::string seen;
    auto request = HttpRequest::Get(Url("/missing"));
    // The lambda needs a name: its coroutine reaches http, request and seen through the closure
    // object, which must live until the routine ends. A temporary would be gone after the call to
    // Start().
    auto sequence = [&]() -> engine::Routine {
        HttpReply reply = co_await http->Fetch(request);
        seen = reply.body;
    };
    runner.Start(sequence());
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.empty() && std::chrono::steady_clock::now() < end) {
        // Poll() takes in the reply and Step() lets the waiting routine go on, so a pass needs
        // both. The loop ends once the body has been stored.
        http->WaitForNews(std::chrono::milliseconds(50));
        http->Poll();
        runner.Step(0);
    }
    EXPECT_EQ(seen, "not here");
}

TEST_F(HttpIntegrationTest, SessionDataAndTokensAreMaskedInTheLog) {
    StartServer();
    std::vector<std::string> lines;
    // The log's settings are shared by the whole process, so the old state is kept and put back at
    // the end.
    bool wasEnabled = engine::Log::Enabled();
    engine::Log::SetEnabled(true);
    // The sink writes to a local vector by reference and has to be removed before the test
    // returns. The text is copied because a string_view does not own it.
    engine::Log::SetSinkForTesting([&](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
    HttpForm form;
    form.Add("token", "SECRET-KEY").Add("name", "Asha").Add("session-data", "SECRETSESSIONVALUE");
    Exchange(HttpRequest::Post(Url("/echo"), form));
    // Adding a file turns the second post into multipart, so the masking is checked for both kinds
    // of form.
    form.AddFile("profile_pic", PngBytes(), "pic.png");
    Exchange(HttpRequest::Post(Url("/echo"), form));
    engine::Log::SetSinkForTesting({});
    engine::Log::SetEnabled(wasEnabled);
    bool sawForm = false;
    for (const std::string& line : lines) {
        // Both hidden values contain "SECRET", so one search covers the token and the session
        // data.
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        sawForm |= line.find("name=Asha") != std::string::npos;
    }
    // Without this the test would pass on an empty log.
    EXPECT_TRUE(sawForm) << "the posts were logged";
}

}  // namespace
}  // namespace tolvani::net
