// Feeds arbitrary bytes to the PNG decoder; whatever it accepts must survive the
// encoder and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/png.h"
#include "fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace strandel;
    const DecodedPicture picture = decodePng(data, size, kFuzzLimits);
    if (picture.image.pixels == nullptr) {
        if (picture.problem == PictureProblem::none) {
            std::abort();
        }
        return 0;
    }
    checkPicture(picture.image);
    const std::vector<unsigned char> encoded =
        encodePng(picture.image.pixels, picture.image.width, picture.image.height);
    const DecodedPicture again = decodePng(encoded.data(), encoded.size(), kFuzzLimits);
    const std::size_t bytes =
        static_cast<std::size_t>(picture.image.width) * picture.image.height * sizeof(PackedColor);
    if (again.image.pixels == nullptr || again.image.width != picture.image.width ||
        again.image.height != picture.image.height ||
        std::memcmp(again.image.pixels, picture.image.pixels, bytes) != 0) {
        std::abort();
    }
    std::free(again.image.pixels);
    std::free(picture.image.pixels);
    return 0;
}
