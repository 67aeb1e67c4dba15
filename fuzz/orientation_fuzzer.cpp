// Feeds arbitrary bytes to the Exif orientation reader as an APP1 segment, then
// turns a small picture as it says: every pixel must still be there once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "files/orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace strandel;
    const int orientation = exifOrientation(data, size);
    if (orientation < 1 || orientation > 8) {
        std::abort();
    }
    PackedColor stored[15];
    for (PackedColor i = 0; i < 15; ++i) {
        stored[i] = i;
    }
    Image shown = turnUpright({5, 3, stored}, orientation);
    if (shown.pixels.size() != 15 || shown.width * shown.height != 15) {
        std::abort();
    }
    std::sort(shown.pixels.begin(), shown.pixels.end());
    if (!std::equal(shown.pixels.begin(), shown.pixels.end(), stored)) {
        std::abort();
    }
    return 0;
}
