#include "files/orientation.h"
#include "files/picture.h"

namespace strandel {

Image turnUpright(ImageView stored, int orientation) {
    const bool swapsSides = orientation >= 5 && orientation <= 8;
    const std::int32_t width = swapsSides ? stored.height : stored.width;
    const std::int32_t height = swapsSides ? stored.width : stored.height;
    Image shown;
    if (!allocatePixels(shown, width, height)) {
        return {};
    }
    PackedColor* pixels = shown.pixels.data();
    const std::int32_t lastColumn = stored.width - 1;
    const std::int32_t lastRow = stored.height - 1;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // The stored pixel that shows at (x, y).
            std::int32_t storedX = x;
            std::int32_t storedY = y;
            switch (orientation) {
                case 2:  // mirrored left to right
                    storedX = lastColumn - x;
                    break;
                case 3:  // turned half round
                    storedX = lastColumn - x;
                    storedY = lastRow - y;
                    break;
                case 4:  // mirrored top to bottom
                    storedY = lastRow - y;
                    break;
                case 5:  // mirrored along the diagonal from the top left
                    storedX = y;
                    storedY = x;
                    break;
                case 6:  // to be turned a quarter clockwise
                    storedX = y;
                    storedY = lastRow - x;
                    break;
                case 7:  // mirrored along the other diagonal
                    storedX = lastColumn - y;
                    storedY = lastRow - x;
                    break;
                case 8:  // to be turned a quarter anticlockwise
                    storedX = lastColumn - y;
                    storedY = x;
                    break;
                default:
                    break;
            }
            pixels[static_cast<std::size_t>(y) * width + x] =
                stored.pixels[static_cast<std::size_t>(storedY) * stored.width + storedX];
        }
    }
    return shown;
}

}  // namespace strandel
