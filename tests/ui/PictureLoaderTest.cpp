/*
 * Checks the store that holds pictures by name, then the loader that fetches a web picture and
 * puts the store's name for it on image slots. The loader runs in a headless app against a fake
 * HTTP client, so a test hands over a reply and runs a frame before it looks at a slot. The table
 * cases share one slot, one store and the client's growing request list, which is why each case
 * resets the sprite first and answers the newest request.
 */
#include "ui/PictureLoader.h"

#include <gtest/gtest.h>

#include "engine/PictureStore.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeHttpClient.h"

namespace tolvani {
namespace {

// The eight signature bytes of a PNG and four filler bytes: enough for a signature check, though
// nothing could be decoded from them.
const std::string kPngStart("\x89PNG\r\n\x1a\n....", 12);

TEST(PictureStoreTest, OnlyPicturesAreTakenAndReplacingOneIsCounted) {
    engine::PictureStore store;
    EXPECT_FALSE(store.Put("remote/a", ""));
    EXPECT_FALSE(store.Put("remote/a", "<html>Not Found</html>"));
    EXPECT_EQ(store.Find("remote/a"), nullptr);
    EXPECT_TRUE(store.Put("remote/a", kPngStart));
    EXPECT_TRUE(store.Put("remote/a", std::string("\xff\xd8\xff\xe0 jpeg", 9)));
    // The length is given because the four size bytes are zero: built from the bare literal, the
    // string would end after "RIFF".
    EXPECT_TRUE(store.Put("remote/b", std::string("RIFF\0\0\0\0WEBPVP8 ", 16)));
    // The two refused puts above do not count: the PNG makes 1, the JPEG that replaces it makes 2.
    EXPECT_EQ(store.Generation("remote/a"), 2u);
    EXPECT_EQ(store.Generation("remote/none"), 0u);
    // A decoder of the drawing backend decides instead of the signatures.
    store.SetDecoder([](const std::string& bytes) { return bytes == "decodable"; });
    // The same bytes were taken above by their signature; now the decoder returns false for them.
    EXPECT_FALSE(store.Put("remote/c", kPngStart));
    EXPECT_TRUE(store.Put("remote/c", "decodable"));

    const std::string name = engine::PictureStore::NameForUrl("http://127.0.0.1:4100/pictures/ab.png?x=1&y=../..");
    EXPECT_EQ(name, engine::PictureStore::NameForUrl("http://127.0.0.1:4100/pictures/ab.png?x=1&y=../.."));
    EXPECT_NE(name, engine::PictureStore::NameForUrl("http://127.0.0.1:4100/pictures/ac.png"));
    EXPECT_EQ(name.rfind("remote/", 0), 0u);
    EXPECT_EQ(name.find(".."), std::string::npos);
}

TEST(PictureLoaderTest, AFailedDownloadLeavesThePictureAsItWas) {
    engine::HeadlessApp app;
    auto http = std::make_shared<net::FakeHttpClient>();
    app.Application().Keep<net::HttpClient>(http);
    // The raw pointer does not extend the client's life, so the client must live for as long as
    // frames run.
    app.Application().AddPoller([raw = http.get()] { raw->Poll(); });
    engine::Element root("Root");
    auto* slot = root.Add<engine::Image>("Picture");

    struct Case {
        const char* name;
        net::HttpReply reply;
        bool replaced;
    };
    const Case cases[] = {
        {"transfer failed", {"", "connection refused", 0}, false},
        {"not found", {"<html>404</html>", "", 404}, false},
        {"an error page with a picture's bytes", {kPngStart, "", 500}, false},
        {"not a picture", {"hello", "", 200}, false},
        {"a picture", {kPngStart, "", 200}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset, a name left by an earlier case could hide a wrong result.
        slot->sprite = "board/avatar";
        const std::string url = std::string("http://pictures.test/") + c.name + ".png";
        ui::LoadPicture(app.Application(), url, {slot});
        ASSERT_EQ(http->Requests().back().url, url);
        http->Complete(http->Requests().size() - 1, c.reply);
        app.RunFrame();
        EXPECT_EQ(slot->sprite, c.replaced ? engine::PictureStore::NameForUrl(url) : "board/avatar");
    }
    // The case name goes into the URL unescaped, so the address looked up here contains a space.
    EXPECT_NE(app.Application().Pictures().Find(engine::PictureStore::NameForUrl("http://pictures.test/a picture.png")), nullptr);

    // Only web addresses are fetched.
    const std::size_t before = http->Requests().size();
    ui::LoadPicture(app.Application(), "file:///etc/passwd", {slot});
    ui::LoadPicture(app.Application(), "", {slot});
    EXPECT_EQ(http->Requests().size(), before);

    // A slot gone by the time the picture arrives is skipped.
    auto* gone = root.Add<engine::Image>("Gone");
    // The slot that goes away is listed first, so skipping it must not end the work before the
    // live slot is reached.
    ui::LoadPicture(app.Application(), "http://pictures.test/late.png", {gone, slot});
    root.Detach(gone);
    http->Complete(http->Requests().size() - 1, {kPngStart, "", 200});
    app.RunFrame();
    EXPECT_EQ(slot->sprite, engine::PictureStore::NameForUrl("http://pictures.test/late.png"));
}

}  // namespace
}  // namespace tolvani
