// One of the GTK module's sources: includes gdk-pixbuf.
#include "engine/gtk/PictureConverter.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace tolvani::engine {
namespace {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, GObjectUnref>;
using Loader = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;

std::string TakeMessage(GError* error, const std::string& fallback) {
    std::string text = error && error->message ? error->message : fallback;
    if (error) g_error_free(error);
    return text;
}

// gdk-pixbuf hands out a copy of the name, which is ours to free.
std::string FormatName(GdkPixbufFormat* format) {
    if (!format) return {};
    char* name = gdk_pixbuf_format_get_name(format);
    std::string copy = name ? name : "";
    g_free(name);
    return copy;
}

bool AcceptedFormat(const std::string& format) { return format == "png" || format == "jpeg" || format == "webp"; }

std::uint32_t LittleEndian32(const std::vector<char>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// gdk-pixbuf decodes a cut file without complaint, filling what is missing with grey or
// nothing, so the end of each format is checked here: a PNG ends with its IEND chunk, a JPEG's
// end marker follows its last scan, a WebP file is as long as its RIFF header says.
bool Complete(const std::string& format, const std::vector<char>& bytes) {
    const std::string_view data(bytes.data(), bytes.size());
    if (format == "png") return data.rfind("IEND") != std::string_view::npos;
    if (format == "jpeg") {
        const auto end = data.rfind("\xff\xd9");
        const auto scan = data.rfind("\xff\xda");
        return end != std::string_view::npos && scan != std::string_view::npos && end > scan;
    }
    if (format == "webp") return bytes.size() >= 12 && LittleEndian32(bytes, 4) <= bytes.size() - 8;
    return false;
}

// Asks the loader for the fitted size as soon as it knows the real one; the JPEG loader then
// decodes at the nearest reduced scale libjpeg offers instead of at full size.
void AskForFittedSize(GdkPixbufLoader* loader, int width, int height, gpointer maxSide) {
    int fittedWidth = 0, fittedHeight = 0;
    PictureConverter::FittedSize(width, height, GPOINTER_TO_INT(maxSide), fittedWidth, fittedHeight);
    if (fittedWidth != width || fittedHeight != height) gdk_pixbuf_loader_set_size(loader, fittedWidth, fittedHeight);
}

// Decodes through a loader fed the whole file and closed, after the checks above.
Pixbuf Decode(const std::string& source, int maxSide, std::string& error) {
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(source, sizeError);
    if (!sizeError && static_cast<long long>(size) > PictureConverter::kMaxFileBytes) {
        error = "the file is too large";
        return nullptr;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        error = "cannot read " + source;
        return nullptr;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        error = "the file is empty";
        return nullptr;
    }
    // The header alone tells the size: a small file can claim a huge picture, refused before
    // any memory is set aside for it.
    // Only the three formats a phone gallery holds are decoded; gdk-pixbuf's other loaders are
    // never reached from a picked file.
    int claimedWidth = 0, claimedHeight = 0;
    GdkPixbufFormat* claimed = gdk_pixbuf_get_file_info(source.c_str(), &claimedWidth, &claimedHeight);
    if (!claimed) {
        error = "not a picture";
        return nullptr;
    }
    const std::string claimedFormat = FormatName(claimed);
    if (!AcceptedFormat(claimedFormat)) {
        error = "only PNG, JPEG and WebP pictures are accepted";
        return nullptr;
    }
    const long long claimedPixels = static_cast<long long>(claimedWidth) * claimedHeight;
    const long long limit = claimedFormat == "jpeg" ? PictureConverter::kMaxPixels : PictureConverter::kMaxWholePixels;
    if (claimedWidth <= 0 || claimedHeight <= 0 || claimedPixels > limit) {
        error = "the picture is too large";
        return nullptr;
    }
    if (!Complete(claimedFormat, bytes)) {
        error = "the picture file is incomplete";
        return nullptr;
    }
    GError* gerror = nullptr;
    // The claimed format's own loader, so that the file's contents cannot pick another one.
    Loader loader(gdk_pixbuf_loader_new_with_type(claimedFormat.c_str(), &gerror));
    if (!loader) {
        error = TakeMessage(gerror, "only PNG, JPEG and WebP pictures are accepted");
        return nullptr;
    }
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(AskForFittedSize), GINT_TO_POINTER(maxSide));
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                                 bytes.size(), &gerror);
    if (!written) {
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        error = TakeMessage(gerror, "not a picture");
        return nullptr;
    }
    if (!gdk_pixbuf_loader_close(loader.get(), &gerror)) {
        error = TakeMessage(gerror, "the picture is incomplete");
        return nullptr;
    }
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get());
    if (!AcceptedFormat(FormatName(format))) {
        error = "only PNG, JPEG and WebP pictures are accepted";
        return nullptr;
    }
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!picture) {
        error = "not a picture";
        return nullptr;
    }
    return Pixbuf(static_cast<GdkPixbuf*>(g_object_ref(picture)));
}

}  // namespace

void PictureConverter::FittedSize(int width, int height, int maxSide, int& fittedWidth, int& fittedHeight) {
    fittedWidth = width;
    fittedHeight = height;
    const int longest = std::max(width, height);
    if (longest <= maxSide || longest <= 0) return;
    const double scale = static_cast<double>(maxSide) / longest;
    fittedWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    fittedHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
}

ConvertedPicture PictureConverter::Convert(const std::string& source, const std::string& destination, int maxSide) {
    ConvertedPicture result;
    Pixbuf picture = Decode(source, maxSide, result.error);
    if (!picture) return result;
    // Phone cameras store pictures sideways and say so in EXIF; the game wants them upright.
    if (GdkPixbuf* upright = gdk_pixbuf_apply_embedded_orientation(picture.get())) picture.reset(upright);

    int width = 0, height = 0;
    FittedSize(gdk_pixbuf_get_width(picture.get()), gdk_pixbuf_get_height(picture.get()), maxSide, width, height);
    if (width != gdk_pixbuf_get_width(picture.get()) || height != gdk_pixbuf_get_height(picture.get())) {
        // HYPER weighs every source pixel under each target pixel, so a large reduction keeps
        // fine detail smooth instead of aliased.
        Pixbuf scaled(gdk_pixbuf_scale_simple(picture.get(), width, height, GDK_INTERP_HYPER));
        if (!scaled) {
            result.error = "not enough memory to scale the picture";
            return result;
        }
        picture = std::move(scaled);
    }

    const std::string partial = destination + ".part";
    GError* gerror = nullptr;
    if (!gdk_pixbuf_save(picture.get(), partial.c_str(), "png", &gerror, nullptr)) {
        std::remove(partial.c_str());
        result.error = TakeMessage(gerror, "cannot write " + destination);
        return result;
    }
    if (std::rename(partial.c_str(), destination.c_str()) != 0) {
        std::remove(partial.c_str());
        result.error = "cannot write " + destination;
        return result;
    }
    result.width = width;
    result.height = height;
    return result;
}

}  // namespace tolvani::engine
