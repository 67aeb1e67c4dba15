// The page's way into the engine and the codecs: plain C functions that the
// worker calls through the WebAssembly module. Pointers are offsets into the
// module's memory; what a function allocates the worker hands back to
// strandel_free.

#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "files/bitmap.h"
#include "files/svg.h"
#include "raster/scale_down.h"
#include "strandel/strandel.h"

namespace strandel {

namespace {

// A copy the worker owns, in memory it can free with strandel_free.
PackedColor* copyPixels(const PackedColor* pixels, std::size_t count) {
    auto* copy = static_cast<PackedColor*>(std::malloc(count * sizeof(PackedColor)));
    if (copy != nullptr) {
        std::memcpy(copy, pixels, count * sizeof(PackedColor));
    }
    return copy;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* strandel_malloc(std::size_t size) {
    return std::malloc(size);
}

EMSCRIPTEN_KEEPALIVE void strandel_free(void* pointer) {
    std::free(pointer);
}

// Decodes the 24-bit BMP in `bytes` with the console program's own reader, so the
// page searches exactly the pixels the console would. Null when it cannot be read
// or declares more than `maxPixelCount` pixels.
EMSCRIPTEN_KEEPALIVE PackedColor* strandel_read_bitmap(unsigned char* bytes, std::int32_t size,
                                                       double maxPixelCount, std::int32_t* width,
                                                       std::int32_t* height) {
    std::FILE* stream = fmemopen(bytes, static_cast<std::size_t>(size), "rb");
    if (stream == nullptr) {
        return nullptr;
    }
    const Image image = readBitmap24(stream, {static_cast<std::int64_t>(maxPixelCount), 32768});
    *width = image.width;
    *height = image.height;
    return image.pixels.empty() ? nullptr : copyPixels(image.pixels.data(), image.pixels.size());
}

// The picture with its longer side brought down to `maxSide`, as the console's
// --max-side does; a copy of it when it is small enough already.
EMSCRIPTEN_KEEPALIVE PackedColor* strandel_scale_down(const PackedColor* pixels, std::int32_t width,
                                                      std::int32_t height, std::int32_t maxSide,
                                                      std::int32_t* scaledWidth,
                                                      std::int32_t* scaledHeight) {
    const std::vector<PackedColor> scaled =
        scaleDown(pixels, width, height, maxSide, *scaledWidth, *scaledHeight);
    return copyPixels(scaled.data(), scaled.size());
}

// Null on failure, with the reason in `error` (a SearchStartError, for
// strandel_start_error_text). The search ends with strandel_stop.
EMSCRIPTEN_KEEPALIVE Search* strandel_start(const PackedColor* target, std::int32_t width,
                                            std::int32_t height, std::uint32_t seed,
                                            std::int32_t* error) {
    // The page runs the engine in one worker without shared memory.
    StartedSearch started = startSearch({width, height, target}, {.seed = seed, .threadCount = 1});
    if (!started.search) {
        *error = static_cast<std::int32_t>(started.error);
        return nullptr;
    }
    auto* search = new (std::nothrow) Search(std::move(started.search));
    *error = static_cast<std::int32_t>(search != nullptr ? SearchStartError::none
                                                         : SearchStartError::outOfMemory);
    return search;
}

EMSCRIPTEN_KEEPALIVE const char* strandel_start_error_text(std::int32_t error) {
    return startErrorText(static_cast<SearchStartError>(error));
}

// Runs one iteration and returns the distance of the picture it commits.
EMSCRIPTEN_KEEPALIVE double strandel_run_iteration(Search* search) {
    return search->runIteration().distance;
}

EMSCRIPTEN_KEEPALIVE const PackedColor* strandel_current_picture(const Search* search) {
    return search->picture().pixels;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t strandel_background_color(const Search* search) {
    return search->backgroundColor();
}

EMSCRIPTEN_KEEPALIVE std::int32_t strandel_accepted_curve_count(const Search* search) {
    return static_cast<std::int32_t>(search->acceptedCurves().size());
}

// The SVG document of the curves so far, the console's "out.svg" byte for byte;
// `length` bytes without a terminator.
EMSCRIPTEN_KEEPALIVE char* strandel_encode_svg(const Search* search, std::int32_t* length) {
    const std::span<const Curve> curves = search->acceptedCurves();
    const ImageView picture = search->picture();
    const std::string document =
        encodeSvg(curves.data(), static_cast<std::int32_t>(curves.size()),
                  search->backgroundColor(), picture.width, picture.height);
    auto* bytes = static_cast<char*>(std::malloc(document.size()));
    if (bytes != nullptr) {
        std::memcpy(bytes, document.data(), document.size());
    }
    *length = static_cast<std::int32_t>(document.size());
    return bytes;
}

// Stops the search, joining what it started, and frees it.
EMSCRIPTEN_KEEPALIVE void strandel_stop(Search* search) {
    delete search;
}

EMSCRIPTEN_KEEPALIVE double strandel_largest_searchable_pixel_count() {
    return static_cast<double>(largestSearchablePixelCount(SearchMethod::incremental));
}

}  // extern "C"

}  // namespace strandel
