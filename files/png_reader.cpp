#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/png.h"

namespace strandel {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Ancillary chunks (text, profiles) are never needed; a few megabytes of them is plenty.
constexpr png_alloc_size_t kLargestChunk = 8 << 20;
// Once every row is read, the compressed stream has only its last few bytes left.
// Far more is image data no row holds, which would take long to inflate for
// nothing (a few megabytes of it can inflate to gigabytes): it is left unread.
constexpr std::size_t kLargestDataAfterRows = 16 << 10;
constexpr png_uint_32 kImageDataChunk = 0x49444154;  // "IDAT"

// Everything the decoding touches after setjmp lives here, outside the frame that
// longjmp returns to.
struct PngRead {
    ByteSource* source = nullptr;
    png_uint_32 height = 0;
    bool interlaced = false;
    std::size_t dataAfterRows = 0;
    bool extraDataLeft = false;
    bool endedEarly = false;
    bool outOfMemory = false;
    char message[128] = {};
    Image image;
    png_bytep* rows = nullptr;
};

// libpng goes on past the last row of the last pass to the end of the
// compressed stream, counting rows and passes as it goes.
bool rowsDone(const PngRead& read, png_structp png) {
    constexpr int kInterlacedPasses = 7;
    return read.interlaced ? png_get_current_pass_number(png) >= kInterlacedPasses
                           : read.height > 0 && png_get_current_row_number(png) >= read.height;
}

void readBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    const bool imageData = png_get_io_chunk_type(png) == kImageDataChunk &&
                           (png_get_io_state(png) & PNG_IO_CHUNK_DATA) != 0;
    if (imageData && rowsDone(*read, png)) {
        read->dataAfterRows += count;
        if (read->dataAfterRows > kLargestDataAfterRows) {
            read->extraDataLeft = true;
            png_error(png, "image data beyond the rows");
        }
    }
    if (takeBytes(*read->source, out, count) < count) {
        read->endedEarly = true;
        png_error(png, "the data ends early");
    }
}

void onError(png_structp png, png_const_charp message) {
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(read->message, sizeof read->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

std::uint32_t readUint32BigEndian(const unsigned char* bytes) {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) |
           (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

// The header chunk comes first in every PNG: its size decides before libpng
// allocates anything. Widths and heights PNG itself forbids are left for libpng
// to call damaged.
bool declaresTooLarge(const unsigned char* bytes, std::size_t size, const PictureLimits& limits) {
    if (size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return false;
    }
    const std::uint32_t width = readUint32BigEndian(bytes + 16);
    const std::uint32_t height = readUint32BigEndian(bytes + 20);
    if (width > INT32_MAX || height > INT32_MAX) {
        return false;
    }
    return exceedsLimits(width, height, static_cast<std::int64_t>(width) * height, limits);
}

// Asks libpng for 8-bit RGBA rows of every kind of PNG.
void requestRgba8(png_structp png, png_infop info) {
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);    // palettes and grey below 8 bits to 8 bits, tRNS to alpha
    png_set_scale_16(png);  // rounds, where stripping would cut
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// Lays each RGBA pixel over white in place; alpha 255 leaves the colour as it is.
void layOverWhite(PackedColor* pixels, std::int64_t count) {
    auto* bytes = reinterpret_cast<unsigned char*>(pixels);
    for (std::int64_t i = 0; i < count; ++i) {
        const unsigned char* rgba = bytes + 4 * i;
        const int alpha = rgba[3];
        const auto over = [alpha](int value) {
            return (value * alpha + 255 * (255 - alpha) + 127) / 255;
        };
        pixels[i] = packColor(over(rgba[0]), over(rgba[1]), over(rgba[2]));
    }
}

bool readInto(PngRead& read, png_structp png, png_infop info, const PictureLimits& limits) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_user_limits(png, static_cast<png_uint_32>(limits.maxSide),
                        static_cast<png_uint_32>(limits.maxSide));
    png_set_chunk_malloc_max(png, kLargestChunk);
    png_set_read_fn(png, &read, readBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    requestRgba8(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        png_error(png, "unexpected row layout");
    }
    read.rows = static_cast<png_bytep*>(std::calloc(height, sizeof(png_bytep)));
    if (read.rows == nullptr || !allocatePixels(read.image, static_cast<std::int32_t>(width),
                                                static_cast<std::int32_t>(height))) {
        read.outOfMemory = true;
        png_error(png, "out of memory");
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        read.rows[y] = reinterpret_cast<png_bytep>(read.image.pixels.data() +
                                                   static_cast<std::size_t>(y) * width);
    }
    read.height = height;
    read.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_read_image(png, read.rows);
    // Reading on to the end chunk checks the checksums of everything after the pixels.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool hasPngSignature(const unsigned char* bytes, std::size_t size) {
    return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

DecodedPicture decodePng(ByteSource& source, const PictureLimits& limits) {
    DecodedPicture result;
    const std::vector<unsigned char>& header = peekBytes(source, 24);
    if (declaresTooLarge(header.data(), header.size(), limits)) {
        result.problem = PictureProblem::tooLarge;
        result.image.width = static_cast<std::int32_t>(readUint32BigEndian(header.data() + 16));
        result.image.height = static_cast<std::int32_t>(readUint32BigEndian(header.data() + 20));
        return result;
    }
    PngRead read;
    read.source = &source;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool decoded =
        info != nullptr && (readInto(read, png, info, limits) || read.extraDataLeft);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(read.rows);
    if (!decoded) {
        result.problem = read.outOfMemory  ? PictureProblem::tooLarge
                         : read.endedEarly ? PictureProblem::endsEarly
                                           : PictureProblem::damaged;
        result.detail = read.message;
        return result;
    }
    layOverWhite(read.image.pixels.data(), static_cast<std::int64_t>(read.image.pixels.size()));
    result.image = std::move(read.image);
    return result;
}

DecodedPicture decodePng(const unsigned char* bytes, std::size_t size,
                         const PictureLimits& limits) {
    ByteSource source = memorySource(bytes, size);
    return decodePng(source, limits);
}

}  // namespace strandel
