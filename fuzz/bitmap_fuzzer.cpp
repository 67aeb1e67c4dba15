// Feeds arbitrary bytes to the target reader as if they were a whole file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "files/bitmap.h"

namespace {

// A limit of 2^21 pixels (8 MiB of pixels), which scripts pair with
// -malloc_limit_mb=64: a header beyond it must be refused before anything is
// allocated. A small limit keeps each accepted input cheap.
constexpr std::int64_t kFuzzPixelLimit = std::int64_t{1} << 21;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A read-only memory stream never writes to the buffer.
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (stream == nullptr) {
        return 0;
    }
    const Image image = readBitmap24(stream, {kFuzzPixelLimit, INT32_MAX});
    if (image.pixels == nullptr) {
        return 0;
    }
    const std::int64_t count = static_cast<std::int64_t>(image.width) * image.height;
    if (image.width <= 0 || image.height <= 0 || count > kFuzzPixelLimit) {
        std::abort();
    }
    for (std::int64_t i = 0; i < count; ++i) {
        if ((image.pixels[i] >> 24) != 0) {
            std::abort();
        }
    }
    std::free(image.pixels);
    return 0;
}
