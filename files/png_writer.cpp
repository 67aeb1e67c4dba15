/*
 * Encodes packed pixels as an 8-bit RGB PNG, one row at a time, without holding the whole file in
 * memory itself. putPng owns the output buffer, the libpng structs and the shared PngWrite, and
 * writeInto drives libpng through them. The bytes libpng produces come back through writeBytes
 * into the buffer. A failure jumps to the setjmp in writeInto, which returns false, so that putPng
 * can release everything and report the stored error.
 */
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>

#include "files/png.h"

namespace strandel {

namespace {

// Everything the encoding touches after setjmp lives here, outside the frame that
// longjmp returns to.
struct PngWrite {
    SinkBuffer* out = nullptr;
    // Allocated in writeInto but freed in putPng, because a jump skips the rest of writeInto.
    // Still null if the failure came earlier, which free accepts.
    unsigned char* row = nullptr;
    int error = ENOMEM;  // libpng itself fails only when its memory runs out
};

void writeBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* write = static_cast<PngWrite*>(png_get_io_ptr(png));
    const int error = write->out->put(data, count);
    if (error != 0) {
        // Stored first, since png_error does not return.
        write->error = error;
        png_error(png, "the file could not take the bytes");
    }
}

// Given a null flush function, libpng would use its own, which treats the io pointer as a FILE.
void flushNothing(png_structp) {}

// libpng requires that an error handler never return.
void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

bool writeInto(PngWrite& write, png_structp png, png_infop info, const PackedColor* pixels,
               std::int32_t width, std::int32_t height) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &write, writeBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    write.row = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width) * 3));
    if (write.row == nullptr) {
        png_error(png, "out of memory");
    }
    for (std::int32_t y = 0; y < height; ++y) {
        // Widened before multiplying, so the offset is not computed in 32 bits.
        const PackedColor* source = pixels + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) {
            write.row[3 * x] = static_cast<unsigned char>(colorRed(source[x]));
            write.row[3 * x + 1] = static_cast<unsigned char>(colorGreen(source[x]));
            write.row[3 * x + 2] = static_cast<unsigned char>(colorBlue(source[x]));
        }
        png_write_row(png, write.row);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

int putPng(const ByteSink& sink, const PackedColor* pixels, std::int32_t width,
           std::int32_t height) {
    SinkBuffer out(sink);
    PngWrite write;
    write.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool written = info != nullptr && writeInto(write, png, info, pixels, width, height);
    png_destroy_write_struct(&png, &info);
    std::free(write.row);
    // Bytes may still wait in the buffer after the last row, so success is known only once flush
    // returns 0.
    return written ? out.flush() : write.error;
}

std::vector<unsigned char> encodePng(const PackedColor* pixels, std::int32_t width,
                                     std::int32_t height) {
    std::vector<unsigned char> out;
    if (putPng(appendingTo(out), pixels, width, height) != 0) {
        out.clear();
    }
    return out;
}

}  // namespace strandel
