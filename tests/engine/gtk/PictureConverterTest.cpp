// The picker's picture path with real files: decoded, scaled to at most 1024 px and written as
// a PNG that decodes again; broken and foreign files refused with the earlier result untouched.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/gtk/PictureConverter.h"
#include "engine/headless/Automation.h"

namespace fs = std::filesystem;
using namespace tolvani::engine;

namespace {

struct Rgb {
    guchar r, g, b;
};
constexpr Rgb kRed{220, 30, 30};
constexpr Rgb kBlue{30, 40, 210};

// A picture whose left half is red and right half blue, so scaling that mixes up width and
// height or the sides shows.
bool WriteHalves(const fs::path& file, int width, int height, const char* format) {
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!picture) return false;
    guchar* pixels = gdk_pixbuf_get_pixels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = x < width / 2 ? kRed : kBlue;
            guchar* p = pixels + y * stride + x * 3;
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
    const bool saved = gdk_pixbuf_save(picture, file.c_str(), format, nullptr, nullptr);
    g_object_unref(picture);
    return saved;
}

bool Writable(const char* format) {
    GSList* formats = gdk_pixbuf_get_formats();
    bool found = false;
    for (GSList* f = formats; f; f = f->next) {
        auto* entry = static_cast<GdkPixbufFormat*>(f->data);
        if (std::string(gdk_pixbuf_format_get_name(entry)) == format && gdk_pixbuf_format_is_writable(entry)) found = true;
    }
    g_slist_free(formats);
    return found;
}

void Truncate(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }

Rgb PixelAt(GdkPixbuf* picture, int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                      x * gdk_pixbuf_get_n_channels(picture);
    return {p[0], p[1], p[2]};
}

bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) < 24 && std::abs(a.g - b.g) < 24 && std::abs(a.b - b.b) < 24; }

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tolvani-pictures-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(PictureFiles, PicturesComeOutAsPngsThatFitAndDecodeAgain) {
    struct Case {
        const char* name;
        const char* format;
        int width, height;
        int expectedWidth, expectedHeight;
    };
    const std::vector<Case> cases = {
        {"small.png", "png", 200, 100, 200, 100},
        {"photo.jpg", "jpeg", 640, 480, 640, 480},
        {"large.jpg", "jpeg", 3000, 2000, 1024, 683},
        {"tall.png", "png", 1500, 3000, 512, 1024},
        {"edge.png", "png", 1024, 1024, 1024, 1024},
        {"square.webp", "webp", 2048, 2048, 1024, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Writable(c.format)) {
            ADD_FAILURE() << "gdk-pixbuf cannot write " << c.format << " here (webp-pixbuf-loader missing?)";
            continue;
        }
        const fs::path source = folder / c.name;
        ASSERT_TRUE(WriteHalves(source, c.width, c.height, c.format));
        const fs::path out = folder / (std::string(c.name) + ".out.png");
        const ConvertedPicture result = PictureConverter::Convert(source, out);
        ASSERT_TRUE(result.Ok()) << result.error;
        EXPECT_EQ(result.width, c.expectedWidth);
        EXPECT_EQ(result.height, c.expectedHeight);

        int width = 0, height = 0;
        GdkPixbufFormat* format = gdk_pixbuf_get_file_info(out.c_str(), &width, &height);
        ASSERT_NE(format, nullptr);
        EXPECT_STREQ(gdk_pixbuf_format_get_name(format), "png");
        GdkPixbuf* decoded = gdk_pixbuf_new_from_file(out.c_str(), nullptr);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(decoded), c.expectedWidth);
        EXPECT_EQ(gdk_pixbuf_get_height(decoded), c.expectedHeight);
        EXPECT_TRUE(Near(PixelAt(decoded, c.expectedWidth / 8, c.expectedHeight / 2), kRed));
        EXPECT_TRUE(Near(PixelAt(decoded, c.expectedWidth * 7 / 8, c.expectedHeight / 2), kBlue));
        g_object_unref(decoded);
        EXPECT_FALSE(fs::exists(out.string() + ".part"));
    }
}

TEST_F(PictureFiles, BrokenOrForeignFilesAreRefusedAndLeaveTheEarlierPicture) {
    ASSERT_TRUE(WriteHalves(folder / "cut.png", 400, 300, "png"));
    Truncate(folder / "cut.png");
    ASSERT_TRUE(WriteHalves(folder / "cut.jpg", 800, 600, "jpeg"));
    Truncate(folder / "cut.jpg");
    ASSERT_TRUE(WriteHalves(folder / "picture.bmp", 64, 64, "bmp"));
    std::ofstream(folder / "notes.png") << "not a picture at all";
    std::ofstream(folder / "empty.png");
    // A valid PNG header claiming 60000 x 60000 pixels, with nothing behind it.
    {
        const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                        0, 0, 0xea, 0x60, 0, 0, 0xea, 0x60, 8, 2, 0, 0, 0, 0x1f, 0x2c, 0x3d, 0x4e};
        std::ofstream(folder / "huge.png", std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    }

    const fs::path out = folder / "picked.png";
    std::ofstream(out) << "earlier picture";
    for (const char* name : {"cut.png", "cut.jpg", "picture.bmp", "notes.png", "empty.png", "huge.png", "missing.png"}) {
        const ConvertedPicture result = PictureConverter::Convert(folder / name, out);
        EXPECT_FALSE(result.Ok()) << name;
        EXPECT_FALSE(result.error.empty()) << name;
        std::ifstream in(out);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, "earlier picture") << name;
        EXPECT_FALSE(fs::exists(out.string() + ".part")) << name;
    }
}

TEST_F(PictureFiles, HeadlessPickGoesThroughTheSameConversion) {
    HeadlessApp app;
    app.Application().RegisterScene(0, [](Scene&) {});
    app.Application().Start(0);
    Automation automation(app);
    int picked = 0;
    automation.convertPicture = [&](const std::string& source) -> nlohmann::json {
        const std::string file = (folder / ("picked-" + std::to_string(++picked) + ".png")).string();
        const ConvertedPicture result = PictureConverter::Convert(source, file);
        if (!result.Ok()) return {{"error", result.error}};
        return {{"file", file}, {"width", result.width}, {"height", result.height}};
    };
    ASSERT_TRUE(WriteHalves(folder / "large.jpg", 3000, 2000, "jpeg"));
    std::ofstream(folder / "text.png") << "hello";

    std::vector<std::string> paths;
    int failures = 0;
    auto ask = [&] {
        app.Device().PickImage("Select Image", [&](const std::string& path) { paths.push_back(path); }, [&] { ++failures; });
    };
    ask();
    nlohmann::json reply = automation.Execute("pick " + (folder / "large.jpg").string());
    EXPECT_EQ(reply["picked"], true);
    EXPECT_EQ(reply["width"], 1024);
    EXPECT_EQ(reply["height"], 683);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], reply["file"]);
    int width = 0, height = 0;
    EXPECT_NE(gdk_pixbuf_get_file_info(paths[0].c_str(), &width, &height), nullptr);
    EXPECT_EQ(width, 1024);

    ask();
    reply = automation.Execute("pick " + (folder / "text.png").string());
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["picked"], false);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_FALSE(app.Device().PickerOpen());
}

}  // namespace
