// How long a picked picture holds up the frame: the desktop picker converts on the frame thread
// once the user has chosen. Photo-like content (a smooth gradient with noise) at phone sizes.

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/gtk/PictureConverter.h"

namespace {

// The picture is made once and kept: size and format are in the name in the temp directory, so a
// later call finds the file and returns at once. After changing the pixels below, delete the old
// files, or the old picture is still the one measured. The format string is both the file
// extension and gdk-pixbuf's name for the encoder.
std::string Photo(int width, int height, const char* format) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("tolvani-bench-" + std::to_string(width) + "x" + std::to_string(height) + "." + format))
                                 .string();
    if (std::filesystem::exists(file)) return file;
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(picture);
    // Rows may be padded, so a row starts at y * stride, not at y * width * 3.
    const int stride = gdk_pixbuf_get_rowstride(picture);
    // The fixed seed gives the same noise whenever the picture is made again.
    std::mt19937 noise(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            guchar* p = pixels + y * stride + x * 3;
            p[0] = static_cast<guchar>(x * 255 / width);
            p[1] = static_cast<guchar>(y * 255 / height);
            p[2] = static_cast<guchar>(noise() % 64 + 96);
        }
    gdk_pixbuf_save(picture, file.c_str(), format, nullptr, nullptr);
    g_object_unref(picture);
    return file;
}

// Photo runs before the loop, so drawing and encoding the source is not timed. Each pass writes
// over the same output file.
void Convert(benchmark::State& state, int width, int height, const char* format) {
    const std::string source = Photo(width, height, format);
    const std::string out = (std::filesystem::temp_directory_path() / "tolvani-bench-out.png").string();
    for (auto _ : state) {
        const auto result = tolvani::engine::PictureConverter::Convert(source, out);
        if (!result.Ok()) state.SkipWithError(result.error.c_str());
    }
    std::filesystem::remove(out);
}

BENCHMARK_CAPTURE(Convert, jpeg_3000x2000, 3000, 2000, "jpeg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, jpeg_4000x3000, 4000, 3000, "jpeg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, png_1080x1920, 1080, 1920, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, jpeg_800x600_no_scaling, 800, 600, "jpeg")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
