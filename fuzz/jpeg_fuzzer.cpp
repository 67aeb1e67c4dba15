// Feeds arbitrary bytes to the JPEG decoder, orientation included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "files/jpeg.h"
#include "fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace strandel;
    const DecodedPicture picture = decodeJpeg(data, size, kFuzzLimits);
    if (picture.image.pixels.empty()) {
        // An empty picture must name its problem, or a caller would take the failure for success.
        if (picture.problem == PictureProblem::none) {
            std::abort();
        }
        return 0;
    }
    // Checks against the default limits, the same ones the decoder was given.
    checkPicture(picture.image);
    return 0;
}
