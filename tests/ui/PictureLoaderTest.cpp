/*
 * Checks the way of a remote picture from its first bytes to the slot that shows it. Small
 * builders make just enough of a PNG, JPEG or WebP for a size to be read; the store tests then put
 * such bytes in directly and watch whether the decoder is called. The loader tests go through a
 * fake HTTP client: LoadPicture makes a request, the test completes it, and the result reaches the
 * slot's sprite in a later frame. With a decoder set, decoding happens on a worker thread, so
 * those tests run frames until the answer is back.
 */
#include "ui/PictureLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/PictureHeader.h"
#include "engine/PictureStore.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeHttpClient.h"
#include "tests/PictureBombs.h"

namespace tolvani {
namespace {

// The start of a PNG, up to its size: enough for the header check.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    // The length is given because the literal holds zero bytes, at the first of which a plain C
    // string would end. The 16 bytes are the 8-byte signature, the chunk's length and its type.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    testing::PutBigEndian32(png, width);
    testing::PutBigEndian32(png, height);
    // Five more bytes complete the 13 that the chunk's length announces: 4 + 4 + 5. Neither a
    // checksum nor pixel data follows.
    return png + std::string("\x08\x06\0\0\0", 5);
}

// A JPEG's start: SOI, an APP0 segment, then a baseline frame header of this size.
std::string JpegHeader(int width, int height) {
    std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
    jpeg += std::string("\xff\xc0\0\x11\x08", 5);
    // JPEG puts the height before the width, high byte first: 1080 becomes 04 38, then 1920
    // becomes 07 80.
    jpeg += static_cast<char>(height >> 8), jpeg += static_cast<char>(height);
    jpeg += static_cast<char>(width >> 8), jpeg += static_cast<char>(width);
    return jpeg + std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
}

// The RIFF size field stays zero, so the sizes expected below have to be read without relying on
// it.
std::string Riff(const std::string& chunk) { return std::string("RIFF\0\0\0\0WEBP", 12) + chunk; }

// An extended WebP's canvas, stored as width - 1 and height - 1 in 24 bits each.
std::string WebpExtended(int width, int height) {
    std::string chunk("VP8X\x0a\0\0\0\0\0\0\0", 12);
    // The low byte goes first: a width of 20000 is stored as 19999, which is 1F 4E 00.
    for (int value : {width - 1, height - 1})
        for (int shift = 0; shift < 24; shift += 8) chunk += static_cast<char>(value >> shift);
    return Riff(chunk + std::string(4, '\0'));
}

// A lossless WebP: a signature byte, then width - 1 and height - 1 in 14 bits each.
std::string WebpLossless(int width, int height) {
    // The width takes the low 14 bits and the height the next 14. For 16383 x 2 that is 16382 | 1
    // << 14 = 32766, written low byte first as FE 7F 00 00. A side over 16384 would spill out of
    // its field.
    const std::uint32_t bits = static_cast<std::uint32_t>(width - 1) | static_cast<std::uint32_t>(height - 1) << 14;
    std::string chunk("VP8L\x10\0\0\0\x2f", 9);
    for (int shift = 0; shift < 32; shift += 8) chunk += static_cast<char>(bits >> shift);
    return Riff(chunk + std::string(8, '\0'));
}

// A lossy WebP key frame: the frame tag, the start code, then 14-bit width and height.
std::string WebpLossy(int width, int height) {
    std::string chunk("VP8 \x10\0\0\0\x50\x01\0\x9d\x01\x2a", 14);
    // Unlike the other two WebP forms the sizes are stored as they are, not less one: 300 is 2C
    // 01. Only 14 bits belong to each size, so sides must stay below 16384.
    chunk += static_cast<char>(width), chunk += static_cast<char>(width >> 8);
    chunk += static_cast<char>(height), chunk += static_cast<char>(height >> 8);
    return Riff(chunk + std::string(8, '\0'));
}

const std::string kPngStart = PngHeader(1, 1);

TEST(PictureHeaderTest, SizesAreReadFromTheHeadersOfTheThreeFormats) {
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;  // 0: no size to be read
    };
    // The cut PNG keeps 20 bytes, which end after the width and before the height. The cut JPEG
    // ends at 24, just after the frame segment's length. The PNG without IHDR is as long as a good
    // one, so only the chunk's type can give it away. Large sizes such as 20000 x 30000 are still
    // reported here, because the limit belongs to the store.
    const Case cases[] = {
        {"png", PngHeader(640, 480), 640, 480},
        {"jpeg", JpegHeader(1920, 1080), 1920, 1080},
        {"lossy webp", WebpLossy(300, 200), 300, 200},
        {"lossless webp", WebpLossless(16383, 2), 16383, 2},
        {"extended webp", WebpExtended(20000, 30000), 20000, 30000},
        {"png cut in its header", PngHeader(640, 480).substr(0, 20), 0, 0},
        {"png without IHDR first", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dtEXt", 16) + std::string(13, 'x'), 0, 0},
        {"png of no pixels", PngHeader(0, 480), 0, 0},
        {"jpeg that ends before its frame", JpegHeader(1920, 1080).substr(0, 24), 0, 0},
        {"jpeg with a scan before any frame", std::string("\xff\xd8\xff\xda\0\x08", 6) + std::string(8, '\0'), 0, 0},
        {"text", "<html>Not Found</html>", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = engine::ReadPictureSize(c.bytes);
        if (c.width == 0) {
            EXPECT_FALSE(size.has_value());
            continue;
        }
        // Fatal on purpose, since the lines below dereference the optional.
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
    }
}

TEST(PictureStoreTest, APictureOver4096PixelsASideIsRefusedFromItsHeader) {
    engine::PictureStore store;
    int decoded = 0;
    // This decoder accepts whatever it is given, so a refusal in the cases below can come only
    // from the check before it.
    store.SetDecoder([&](const std::string&) {
        ++decoded;
        return std::make_shared<const engine::DecodedPicture>(engine::DecodedPicture{1, 1, {0, 0, 0, 255}});
    });
    struct Case {
        const char* name;
        std::string bytes;
        bool taken;
    };
    // The limit is inclusive and holds for each side by itself: 4097 x 10 is refused although it
    // has few pixels.
    const Case cases[] = {
        {"4096 x 4096 png", PngHeader(4096, 4096), true},
        {"4097 px wide png", PngHeader(4097, 10), false},
        {"4097 px tall jpeg", JpegHeader(10, 4097), false},
        {"20000 x 20000 jpeg", JpegHeader(20000, 20000), false},
        {"extended webp of 5000 x 10", WebpExtended(5000, 10), false},
        {"a picture with no readable size", std::string("\x89PNG\r\n\x1a\n....", 12), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = decoded;
        EXPECT_EQ(store.Put("remote/a", c.bytes), c.taken);
        EXPECT_EQ(decoded - before, c.taken ? 1 : 0) << "nothing is decoded past the header's refusal";
    }
}

TEST(PictureStoreTest, OnlyPicturesAreTakenAndReplacingOneIsCounted) {
    engine::PictureStore store;
    EXPECT_FALSE(store.Put("remote/a", ""));
    EXPECT_FALSE(store.Put("remote/a", "<html>Not Found</html>"));
    EXPECT_EQ(store.Find("remote/a"), nullptr);
    EXPECT_TRUE(store.Put("remote/a", kPngStart));
    EXPECT_TRUE(store.Put("remote/a", JpegHeader(64, 64)));
    EXPECT_TRUE(store.Put("remote/b", WebpLossy(64, 64)));
    // Four puts were made under this name and two were taken; the refused ones do not count.
    EXPECT_EQ(store.Generation("remote/a"), 2u);
    EXPECT_EQ(store.Generation("remote/none"), 0u);
    EXPECT_EQ(store.Decoded("remote/a"), nullptr) << "nothing decodes without a decoder";
    // A decoder of the drawing backend decides instead of the signatures, once the header passed.
    const std::string decodable = PngHeader(2, 1) + "decodable";
    store.SetDecoder([&](const std::string& bytes) -> std::shared_ptr<const engine::DecodedPicture> {
        if (bytes != decodable) return nullptr;
        return std::make_shared<const engine::DecodedPicture>(engine::DecodedPicture{2, 1, std::vector<std::uint8_t>(8, 255)});
    });
    // Both checks have to pass. These bytes have a good header but the decoder refuses them, the
    // next ones would name the decoder's word but have no header, and the third satisfy both.
    EXPECT_FALSE(store.Put("remote/c", kPngStart));
    EXPECT_FALSE(store.Put("remote/c", "decodable"));
    EXPECT_TRUE(store.Put("remote/c", decodable));
    ASSERT_NE(store.Decoded("remote/c"), nullptr);
    EXPECT_EQ(store.Decoded("remote/c")->width, 2);

    // The name depends on the URL alone, so the same address finds its picture again. The ".." in
    // the query must not survive into it.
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
    // Polling the client from the app's frames is what lets a completed reply arrive, so the cases
    // below run a frame after Complete.
    app.Application().AddPoller([raw = http.get()] { raw->Poll(); });
    engine::Element root("Root");
    auto* slot = root.Add<engine::Image>("Picture");

    struct Case {
        const char* name;
        net::HttpReply reply;
        bool replaced;
    };
    // A reply holds body, error and status. The 500 reply carries the same good bytes as the last
    // case, so the status alone must be enough to refuse it.
    const Case cases[] = {
        {"transfer failed", {"", "connection refused", 0}, false},
        {"not found", {"<html>404</html>", "", 404}, false},
        {"an error page with a picture's bytes", {kPngStart, "", 500}, false},
        {"not a picture", {"hello", "", 200}, false},
        {"a picture", {kPngStart, "", 200}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a known sprite shows whether the reply changed the slot.
        slot->sprite = "board/avatar";
        const std::string url = std::string("http://pictures.test/") + c.name + ".png";
        ui::LoadPicture(app.Application(), url, {slot});
        ASSERT_EQ(http->Requests().back().url, url);
        // The newest request is the last in the list, so its index is the size less one.
        http->Complete(http->Requests().size() - 1, c.reply);
        app.RunFrame();
        EXPECT_EQ(slot->sprite, c.replaced ? engine::PictureStore::NameForUrl(url) : "board/avatar");
    }
    EXPECT_NE(app.Application().Pictures().Find(engine::PictureStore::NameForUrl("http://pictures.test/a picture.png")), nullptr);

    // Only web addresses are fetched.
    const std::size_t before = http->Requests().size();
    ui::LoadPicture(app.Application(), "file:///etc/passwd", {slot});
    ui::LoadPicture(app.Application(), "", {slot});
    EXPECT_EQ(http->Requests().size(), before);

    // A slot gone by the time the picture arrives is skipped.
    auto* gone = root.Add<engine::Image>("Gone");
    ui::LoadPicture(app.Application(), "http://pictures.test/late.png", {gone, slot});
    // The detached slot stands first in the list, so skipping it must not keep the picture from
    // the slot after it.
    root.Detach(gone);
    http->Complete(http->Requests().size() - 1, {kPngStart, "", 200});
    app.RunFrame();
    EXPECT_EQ(slot->sprite, engine::PictureStore::NameForUrl("http://pictures.test/late.png"));
}

TEST(PictureLoaderTest, DownloadedPicturesAreDecodedOffTheFrameThreadAndHandedBackAtAFrame) {
    engine::HeadlessApp app;
    auto http = std::make_shared<net::FakeHttpClient>();
    app.Application().Keep<net::HttpClient>(http);
    app.Application().AddPoller([raw = http.get()] { raw->Poll(); });
    // The counter is atomic because the worker raises it while the frame thread reads it. The
    // thread id is a plain variable, so read it only after the picture has come back to the slot.
    std::atomic<int> decodes{0};
    std::thread::id decodedOn;
    app.Application().Pictures().SetDecoder([&](const std::string& bytes) -> std::shared_ptr<const engine::DecodedPicture> {
        ++decodes;
        decodedOn = std::this_thread::get_id();
        if (bytes.find("garbage") != std::string::npos) return nullptr;
        return std::make_shared<const engine::DecodedPicture>(engine::DecodedPicture{1, 1, {9, 9, 9, 255}});
    });
    engine::Element root("Root");
    auto* slot = root.Add<engine::Image>("Picture");
    // Frames until the worker has answered (it takes microseconds; the bound only ends a hang).
    auto runUntil = [&](const std::function<bool()>& done) {
        for (int frame = 0; frame < 100000 && !done(); ++frame) {
            app.RunFrame();
            std::this_thread::yield();
        }
    };

    slot->sprite = "board/avatar";
    ui::LoadPicture(app.Application(), "http://pictures.test/seat.png", {slot});
    http->Complete(http->Requests().size() - 1, {PngHeader(300, 300) + "pixels", "", 200});
    const std::string name = engine::PictureStore::NameForUrl("http://pictures.test/seat.png");
    runUntil([&] { return slot->sprite == name; });
    // The wait above also ends when its bound is reached, so the outcome is checked again here.
    ASSERT_EQ(slot->sprite, name);
    EXPECT_EQ(decodes.load(), 1);
    EXPECT_NE(decodedOn, std::this_thread::get_id()) << "decoded on the store's worker, not the frame thread";
    ASSERT_NE(app.Application().Pictures().Decoded(name), nullptr);
    EXPECT_EQ(app.Application().Pictures().Decoded(name)->rgba[0], 9);

    // Bytes with a good header that do not decode leave the slot as it was.
    slot->sprite = "board/avatar";
    ui::LoadPicture(app.Application(), "http://pictures.test/garbage.png", {slot});
    http->Complete(http->Requests().size() - 1, {PngHeader(300, 300) + "garbage", "", 200});
    // The sprite is meant to stay unchanged and cannot be waited for, so the wait is for the
    // second decode. The count rises before the decoder returns, and the further frames give its
    // refusal time to be handed back.
    runUntil([&] { return decodes.load() == 2; });
    for (int frame = 0; frame < 3; ++frame) app.RunFrame();
    EXPECT_EQ(slot->sprite, "board/avatar");
    EXPECT_EQ(app.Application().Pictures().Find(engine::PictureStore::NameForUrl("http://pictures.test/garbage.png")), nullptr);
}

TEST(PictureLoaderTest, A400MegapixelPngBombIsRefusedFromItsHeaderAndNeverDecoded) {
    const std::string bomb = testing::PngBomb(20000, 20000);
    // An empty string would pass the size check below and prove nothing.
    ASSERT_FALSE(bomb.empty());
    ASSERT_LT(bomb.size(), 4u * 1024 * 1024) << "a small download";
    engine::HeadlessApp app;
    auto http = std::make_shared<net::FakeHttpClient>();
    app.Application().Keep<net::HttpClient>(http);
    app.Application().AddPoller([raw = http.get()] { raw->Poll(); });
    std::atomic<int> decodes{0};
    // Since this decoder would fail anyway, an unchanged sprite does not tell a refusal by header
    // from a failed decode. The count of calls does.
    app.Application().Pictures().SetDecoder([&](const std::string&) -> std::shared_ptr<const engine::DecodedPicture> {
        ++decodes;
        return nullptr;
    });
    engine::Element root("Root");
    auto* slot = root.Add<engine::Image>("Picture");
    slot->sprite = "board/avatar";
    ui::LoadPicture(app.Application(), "http://pictures.test/bomb.png", {slot});
    http->Complete(http->Requests().size() - 1, {bomb, "", 200});
    for (int frame = 0; frame < 3; ++frame) app.RunFrame();
    EXPECT_EQ(decodes.load(), 0);
    EXPECT_EQ(slot->sprite, "board/avatar");
    EXPECT_EQ(app.Application().Pictures().Find(engine::PictureStore::NameForUrl("http://pictures.test/bomb.png")), nullptr);
}

}  // namespace
}  // namespace tolvani
