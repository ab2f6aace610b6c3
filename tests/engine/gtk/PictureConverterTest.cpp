// The picker's picture path with real files: decoded, scaled to at most 1024 px and written as
// a PNG that decodes again; broken and foreign files refused with the earlier result untouched;
// picture bombs (small files of huge pictures, made here) cost no more than a normal photo.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gtk/PictureConverter.h"
#include "engine/headless/Automation.h"
#include "tests/PictureBombs.h"

namespace fs = std::filesystem;
using namespace tolvani::engine;

namespace {

// Makes picture files on disk, runs them through PictureConverter::Convert and decodes the results
// again to check size, colours and leftovers. WriteHalves draws the ordinary pictures; ClaimSize,
// WritePngBomb and WriteJpegBomb produce small files that stand for huge ones. ConvertInChild
// repeats a conversion in a forked process to measure its memory. The PictureFiles fixture gives
// each test a temporary folder of its own, and the last test reaches the same converter through
// the headless automation.
struct Rgb {
    guchar r, g, b;
};
// The two colours lie 190 apart in red and 180 in blue, far more than Near tolerates, so lossy
// formats cannot blur one into the other.
constexpr Rgb kRed{220, 30, 30};
constexpr Rgb kBlue{30, 40, 210};

// A picture whose left half is red and right half blue, so scaling that mixes up width and
// height or the sides shows.
bool WriteHalves(const fs::path& file, int width, int height, const char* format) {
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!picture) return false;
    guchar* pixels = gdk_pixbuf_get_pixels(picture);
    // A row may be padded, so the offset of a pixel has to use the stride and not width * 3.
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

// The format name is allocated for the caller, so it is copied before being freed. A null name
// becomes an empty string.
std::string NameOf(GdkPixbufFormat* format) {
    char* name = gdk_pixbuf_format_get_name(format);
    std::string copy = name ? name : "";
    g_free(name);
    return copy;
}

// Asks the installed gdk-pixbuf modules, since support for a format such as WebP depends on the
// machine.
bool Writable(const char* format) {
    GSList* formats = gdk_pixbuf_get_formats();
    bool found = false;
    for (GSList* f = formats; f; f = f->next) {
        auto* entry = static_cast<GdkPixbufFormat*>(f->data);
        if (NameOf(entry) == format && gdk_pixbuf_format_is_writable(entry)) found = true;
    }
    // Frees the list alone; the format entries in it belong to gdk-pixbuf.
    g_slist_free(formats);
    return found;
}

// The CRC-32 that PNG chunks use, worked out bit by bit without a table. The register starts with
// all bits set and is inverted at the end.
std::uint32_t Crc32(const unsigned char* data, size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Rewrites a PNG's IHDR size (bytes 16 to 23) and the chunk's CRC, as a crafted file would.
void ClaimSize(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    // Opened for both reading and writing, because output mode alone would empty the file.
    std::fstream png(file, std::ios::binary | std::ios::in | std::ios::out);
    unsigned char chunk[17];
    // Offset 12 skips the 8-byte signature and the 4-byte chunk length. The 17 bytes from there
    // are the type and the 13 bytes of IHDR data, exactly what the CRC covers.
    png.seekg(12);
    png.read(reinterpret_cast<char*>(chunk), sizeof chunk);
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian: 60000 is written as 00 00 EA 60. chunk[4] is byte 16 of the
        // file and chunk[8] is byte 20.
        chunk[4 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        chunk[8 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    const std::uint32_t crc = Crc32(chunk, sizeof chunk);
    unsigned char crcBytes[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                 static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    // The write position goes back to the chunk type; the new CRC then lands right behind the 17
    // bytes, over the old one.
    png.seekp(12);
    png.write(reinterpret_cast<const char*>(chunk), sizeof chunk);
    png.write(reinterpret_cast<const char*>(crcBytes), sizeof crcBytes);
}

bool WritePngBomb(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    const std::string png = tolvani::testing::PngBomb(width, height);
    // The temporary stream closes at the end of this statement, so the size compared next is that
    // of the finished file.
    std::ofstream(file, std::ios::binary) << png;
    return !png.empty() && fs::file_size(file) == png.size();
}

// A grey JPEG of width x height at the lowest quality, with an EXIF block that says "rotate 90
// degrees clockwise to show" (orientation 6), as phone cameras write.
bool WriteJpegBomb(const fs::path& file, int width, int height) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that is set before this call, and the
    // quality after it, or the defaults would replace it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 5, TRUE);
    jpeg_start_compress(&info, TRUE);
    // MM announces big-endian numbers, so the bytes 0x01, 0x12 are read as tag 0x0112, the
    // orientation.
    const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,  // TIFF header
                                  0, 1,                                                   // one entry
                                  0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,               // orientation 6
                                  0, 0, 0, 0};                                            // no next IFD
    // Markers of this kind may be written only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    // One row serves for all lines, so writing a 12000 x 8000 picture takes 12000 bytes of pixels
    // here. The dark left half shows later which way the picture was turned.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) row[x] = static_cast<JSAMPLE>(x < width / 2 ? 40 : 200);
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffered data may reach the disk only on closing, so a failed fclose counts as a failed
    // write.
    return std::fclose(out) == 0;
}

// Reads the VmRSS line of /proc; stol skips the blanks after the label and stops before the unit.
// Gives 0 if there is no such line.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

struct ChildConversion {
    ConvertedPicture result;
    long extraKilobytes = 0;  // the child's peak resident memory above the parent's at the fork
};

// Converts in a child process, so that its peak resident memory is the conversion's own.
ChildConversion ConvertInChild(const fs::path& source, const fs::path& destination) {
    ChildConversion conversion;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return conversion;
    // Taken before the fork, because the child starts out with the parent's pages and its peak
    // includes them.
    const long before = ResidentKilobytes();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const ConvertedPicture result = PictureConverter::Convert(source, destination);
        // Width and height come first and the error last, since the error may contain blanks. A
        // success at 683 x 1024 is sent as these two numbers and an empty error.
        const std::string report = std::to_string(result.width) + " " + std::to_string(result.height) + " " + result.error;
        (void)!write(pipeEnds[1], report.data(), report.size());
        // Leaves without running the parent's exit handlers or flushing its copied stdio buffers,
        // which would print test output twice.
        _exit(0);
    }
    // The parent has to close its own copy of the write end, or the read loop would never see the
    // end of the data.
    close(pipeEnds[1]);
    std::string report;
    char buffer[512];
    // Reads to the end before waiting, so the child cannot get stuck on a full pipe.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would give the largest
    // peak of all children waited for so far.
    wait4(child, &status, 0, &usage);
    std::istringstream fields(report);
    fields >> conversion.result.width >> conversion.result.height;
    // Takes the rest of the line with its blanks. After a success nothing is left to read and the
    // error stays empty.
    std::getline(fields >> std::ws, conversion.result.error);
    conversion.extraKilobytes = usage.ru_maxrss - before;
    return conversion;
}

// Keeps the first half of the file, so the header is still whole and the damage shows only while
// decoding.
void Truncate(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }

// Steps by the channel count, because a decoded picture may have an alpha channel and then takes 4
// bytes per pixel.
Rgb PixelAt(GdkPixbuf* picture, int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                      x * gdk_pixbuf_get_n_channels(picture);
    return {p[0], p[1], p[2]};
}

// The bytes are widened to int before subtracting, so a difference can be negative. A distance of
// 23 in a channel passes and 24 does not.
bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) < 24 && std::abs(a.g - b.g) < 24 && std::abs(a.b - b.b) < 24; }

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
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
    // The longer side is brought down to 1024 and the other follows in proportion: 2000 * 1024 /
    // 3000 is 682.67, rounded to 683. Pictures that already fit, including one of exactly 1024,
    // keep their size.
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
            // A missing encoder fails the test instead of skipping it, and the other cases still
            // run.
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
        EXPECT_EQ(NameOf(format), "png");
        GdkPixbuf* decoded = gdk_pixbuf_new_from_file(out.c_str(), nullptr);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(decoded), c.expectedWidth);
        EXPECT_EQ(gdk_pixbuf_get_height(decoded), c.expectedHeight);
        // Sampled an eighth of the width in from either side, well clear of the middle where
        // scaling mixes the colours: x is 128 and 896 for a width of 1024.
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
    // A small, whole PNG whose header claims 60000 x 60000 pixels.
    ASSERT_TRUE(WriteHalves(folder / "huge.png", 8, 8, "png"));
    ClaimSize(folder / "huge.png", 60000, 60000);
    // A valid PNG start, then nothing: only its size, past what a gallery photo weighs.
    ASSERT_TRUE(WriteHalves(folder / "heavy.png", 8, 8, "png"));
    // One byte over the limit. resize_file fills the added part with zeros, so the file start
    // stays a real PNG.
    fs::resize_file(folder / "heavy.png", PictureConverter::kMaxFileBytes + 1);

    struct Case {
        const char* name;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"cut.png", "incomplete"},      {"cut.jpg", "incomplete"},   {"picture.bmp", "only PNG, JPEG and WebP"},
        {"notes.png", "not a picture"}, {"empty.png", "empty"},      {"huge.png", "too large"},
        {"heavy.png", "too large"},     {"missing.png", "cannot read"},
    };
    const fs::path out = folder / "picked.png";
    // All cases write to this one path, so its text must survive each refusal in turn.
    std::ofstream(out) << "earlier picture";
    for (const auto& c : cases) {
        const ConvertedPicture result = PictureConverter::Convert(folder / c.name, out);
        EXPECT_FALSE(result.Ok()) << c.name;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.name << ": " << result.error;
        std::ifstream in(out);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(kept == "earlier picture") << c.name << " replaced the earlier picture";
        EXPECT_FALSE(fs::exists(out.string() + ".part")) << c.name;
    }
}

TEST_F(PictureFiles, A100MegapixelPngBombIsRefusedFromItsHeaderWithoutDecoding) {
    const fs::path bomb = folder / "bomb.png";
    // 10000 x 10000 is 100 million pixels, while the file itself stays under 1 MB.
    ASSERT_TRUE(WritePngBomb(bomb, 10000, 10000));
    ASSERT_LT(fs::file_size(bomb), 1024u * 1024) << "a small file";
    const ChildConversion conversion = ConvertInChild(bomb, folder / "out.png");
    EXPECT_NE(conversion.result.error.find("too large"), std::string::npos) << conversion.result.error;
    // In kilobytes, so the limit is 32 MB above what the parent already held.
    EXPECT_LT(conversion.extraKilobytes, 32 * 1024) << "decoding it would take 100 MB and more";
    EXPECT_FALSE(fs::exists(folder / "out.png"));

    // Just under the bound a PNG of the same kind still converts.
    ASSERT_TRUE(WritePngBomb(folder / "big.png", 6000, 4000));
    const ConvertedPicture big = PictureConverter::Convert(folder / "big.png", folder / "big.out.png");
    ASSERT_TRUE(big.Ok()) << big.error;
    EXPECT_EQ(big.width, 1024);
    EXPECT_EQ(big.height, 683);
}

TEST_F(PictureFiles, A100MegapixelJpegWithARotationDecodesStraightToTheTargetSize) {
    const fs::path bomb = folder / "bomb.jpg";
    ASSERT_TRUE(WriteJpegBomb(bomb, 12000, 8000));
    const ChildConversion conversion = ConvertInChild(bomb, folder / "out.png");
    ASSERT_TRUE(conversion.result.Ok()) << conversion.result.error;
    // Upright: the 12000 x 8000 picture turned a quarter, then fitted.
    EXPECT_EQ(conversion.result.width, 683);
    EXPECT_EQ(conversion.result.height, 1024);
    EXPECT_LT(conversion.extraKilobytes, 64 * 1024) << "a full decode and its rotation take about 580 MB";
    GdkPixbuf* decoded = gdk_pixbuf_new_from_file((folder / "out.png").c_str(), nullptr);
    ASSERT_NE(decoded, nullptr);
    // Turned clockwise, the dark left half is on top.
    EXPECT_LT(PixelAt(decoded, 340, 100).r, 100);
    EXPECT_GT(PixelAt(decoded, 340, 900).r, 150);
    g_object_unref(decoded);
}

TEST_F(PictureFiles, HeadlessPickGoesThroughTheSameConversion) {
    HeadlessApp app;
    app.Application().RegisterScene(0, [](Scene&) {});
    app.Application().Start(0);
    Automation automation(app);
    int picked = 0;
    automation.convertPicture = [&](const std::string& source) -> nlohmann::json {
        // The counter gives each pick a file of its own, so a later pick cannot overwrite a path
        // already handed out.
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
    // The request is made first; the pick command then answers it.
    ask();
    nlohmann::json reply = automation.Execute("pick " + (folder / "large.jpg").string());
    EXPECT_EQ(reply["picked"], true);
    EXPECT_EQ(reply["width"], 1024);
    EXPECT_EQ(reply["height"], 683);
    ASSERT_EQ(paths.size(), 1u);
    // The path given to the callback and the one in the reply must be the same file.
    EXPECT_EQ(paths[0], reply["file"]);
    int width = 0, height = 0;
    EXPECT_NE(gdk_pixbuf_get_file_info(paths[0].c_str(), &width, &height), nullptr);
    EXPECT_EQ(width, 1024);

    ask();
    reply = automation.Execute("pick " + (folder / "text.png").string());
    // The command itself succeeds although the picture is refused: picked is false, the failure
    // callback runs once, no path is added and the picker is closed.
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["picked"], false);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_FALSE(app.Device().PickerOpen());
}

}  // namespace
