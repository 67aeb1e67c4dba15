// Feeds arbitrary bytes to the PNG decoder; whatever it accepts must survive the
// encoder and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "files/png.h"
#include "fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace strandel;
    const DecodedPicture picture = decodePng(data, size, kFuzzLimits);
    if (picture.image.pixels.empty()) {
        if (picture.problem == PictureProblem::none) {
            std::abort();
        }
        return 0;
    }
    checkPicture(picture.image);
    const std::vector<unsigned char> encoded =
        encodePng(picture.image.pixels.data(), picture.image.width, picture.image.height);
    const DecodedPicture again = decodePng(encoded.data(), encoded.size(), kFuzzLimits);
    if (again.image.width != picture.image.width || again.image.height != picture.image.height ||
        again.image.pixels != picture.image.pixels) {
        std::abort();
    }
    return 0;
}
