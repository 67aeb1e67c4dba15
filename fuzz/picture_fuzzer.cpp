// Feeds arbitrary bytes to the target reader as the console reads a file: from a
// stream, the format told by the first bytes, each decoder reading only as far as
// its picture needs. The same bytes from memory must give the same picture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "files/picture.h"
#include "fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace strandel;
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (stream == nullptr) {
        return 0;  // fmemopen refuses an empty buffer
    }
    ByteSource source = streamSource(stream);
    const DecodedPicture picture = decodePicture(source, kFuzzLimits);
    std::fclose(stream);
    const DecodedPicture again = decodePicture(data, size, kFuzzLimits);
    if (picture.problem != again.problem || picture.image.width != again.image.width ||
        picture.image.height != again.image.height || picture.image.pixels != again.image.pixels) {
        std::abort();
    }
    if (!picture.image.pixels.empty()) {
        checkPicture(picture.image, {kFuzzLimits.maxPixelCount, kFuzzLimits.maxSide});
    } else if (picture.problem == PictureProblem::none) {
        std::abort();
    }
    return 0;
}
