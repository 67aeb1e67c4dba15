// Feeds arbitrary bytes to the target reader as if they were a whole file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "files/bitmap.h"
#include "fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace strandel;
    const DecodedPicture picture =
        decodeBitmap24(data, size, {kFuzzLimits.maxPixelCount, INT32_MAX});
    if (picture.image.pixels.empty()) {
        if (picture.problem == PictureProblem::none) {
            std::abort();
        }
        return 0;
    }
    // BMP rows are read one at a time: only the pixel count is limited.
    checkPicture(picture.image, {kFuzzLimits.maxPixelCount, INT32_MAX});
    return 0;
}
