/*
 * Shows the contract that other tests rely on when they use the fake client: Send never answers at
 * once, and replies arrive in Poll. A reply comes from a script queued for the path or from a
 * later Complete call. The returned handle owns the request, so dropping it cancels the answer.
 */
#include "net/FakeHttpClient.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvani::net {
namespace {

TEST(FakeHttpClient, ScriptedRepliesArriveAtTheNextPollInOrder) {
    FakeHttpClient http;
    // Scripts for one path are used up in order, one for each request. The second has code 0 and
    // therefore counts as failed.
    http.Script("auto_login", HttpReply{R"({"status":1})", "", 200});
    http.Script("auto_login", HttpReply{"", "Could not connect", 0});
    std::vector<HttpReply> replies;
    auto keep = [&](HttpReply reply) { replies.push_back(std::move(reply)); };
    HttpRequestHandle first = http.Send(HttpRequest::Post("http://api/auto_login", HttpForm().Add("token", "k")), keep);
    HttpRequestHandle second = http.Send(HttpRequest::Post("http://api/auto_login", HttpForm()), keep);
    EXPECT_TRUE(replies.empty());
    http.Poll();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].body, R"({"status":1})");
    EXPECT_TRUE(replies[1].Failed());
    ASSERT_NE(http.Last("auto_login"), nullptr);
    EXPECT_EQ(*http.Requests()[0].form.Find("token"), "k");
    EXPECT_EQ(http.InFlight(), 0u);
}

TEST(FakeHttpClient, UnscriptedRequestsWaitForTheTestAndCancelledOnesNeverAnswer) {
    FakeHttpClient http;
    int answered = 0;
    std::vector<HttpProgress> progress;
    HttpRequest download = HttpRequest::Get("http://files/quorvel.apk");
    download.onProgress = [&](const HttpProgress& p) { progress.push_back(p); };
    HttpRequestHandle kept = http.Send(std::move(download), [&](HttpReply) { ++answered; });
    // The optional lets the test destroy this handle early while the other one stays alive.
    std::optional<HttpRequestHandle> dropped = http.Send(HttpRequest::Get("http://p/pic.png"), [&](HttpReply) { ++answered; });
    http.ReportProgress(0, 5, 10);
    http.Poll();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_DOUBLE_EQ(progress[0].Fraction(), 0.5);
    EXPECT_TRUE(http.Complete(1, HttpReply{"png", "", 200}));
    // The reply is already queued but not yet polled, and dropping the handle still suppresses it.
    dropped.reset();
    http.Poll();
    EXPECT_EQ(answered, 0);
    EXPECT_TRUE(http.Requests()[1].cancelled);
    EXPECT_TRUE(http.Complete(0, HttpReply{"apk", "", 200}));
    // A request can be completed once; a second try returns false.
    EXPECT_FALSE(http.Complete(0, HttpReply{}));
    http.Poll();
    EXPECT_EQ(answered, 1);
}

TEST(FakeHttpClient, HandlesMayOutliveTheClient) {
    std::optional<HttpRequestHandle> handle;
    {
        FakeHttpClient http;
        handle = http.Send(HttpRequest::Get("http://x/"), [](HttpReply) {});
    }
    // The handle must notice that its client is gone and do nothing.
    handle->Cancel();
}

}  // namespace
}  // namespace tolvani::net
