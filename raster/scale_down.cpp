/*
 * Shrinks a picture by averaging areas: each old pixel is shared among the new pixels it overlaps,
 * in proportion to the overlap. The size is settled first, then each axis gets a table of splits,
 * and one pass over the old rows spreads every row across and then down into channel sums. Sums
 * stay whole numbers until one division at the end, so rounding happens once per channel.
 */
#include "raster/scale_down.h"

#include <algorithm>

namespace strandel {

namespace {

// Where one old column (or row) goes along an axis of `from` old pixels and `to`
// new ones. Measured in units of 1/(from * to) of the picture, an old pixel spans
// `to` units and a new one `from`, so an old pixel overlaps at most two new ones
// when shrinking: `first` takes `firstShare` units and the next one the rest.
struct Split {
    std::int32_t first;
    std::int64_t firstShare;
};

// Needs 0 < to <= from, or an old pixel could reach a third new one. From 5 to 3, old pixel 1
// spans units 3 to 6 and new pixel 0 ends at 5, so `first` is 0 with share 2, and the remaining 1
// goes to new pixel 1.
std::vector<Split> splitsAlong(std::int32_t from, std::int32_t to) {
    std::vector<Split> splits(static_cast<std::size_t>(from));
    for (std::int32_t i = 0; i < from; ++i) {
        const std::int64_t start = static_cast<std::int64_t>(i) * to;
        const auto first = static_cast<std::int32_t>(start / from);
        const std::int64_t firstEnd = static_cast<std::int64_t>(first + 1) * from;
        splits[i] = {first, std::min<std::int64_t>(to, firstEnd - start)};
    }
    return splits;
}

// Rounds to nearest, and keeps a thin picture from vanishing: a side of 2 beside a longer one of
// 1000, cut to 100, gives 700 / 1000 = 0 and is raised to 1. The longer side itself comes out as
// exactly `maxSide`.
std::int32_t scaledSide(std::int32_t side, std::int32_t longer, std::int32_t maxSide) {
    const std::int64_t scaled = (static_cast<std::int64_t>(side) * maxSide + longer / 2) / longer;
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, scaled));
}

}  // namespace

void shrunkSize(std::int32_t width, std::int32_t height, std::int32_t maxSide,
                std::int32_t& shrunkWidth, std::int32_t& shrunkHeight) {
    const std::int32_t longer = std::max(width, height);
    maxSide = std::max(maxSide, 1);
    // A picture that already fits keeps its size, as enlarging would break what the splits assume.
    if (longer <= maxSide) {
        shrunkWidth = width;
        shrunkHeight = height;
        return;
    }
    shrunkWidth = scaledSide(width, longer, maxSide);
    shrunkHeight = scaledSide(height, longer, maxSide);
}

std::vector<PackedColor> scaleDown(const PackedColor* pixels, std::int32_t width,
                                   std::int32_t height, std::int32_t maxSide,
                                   std::int32_t& scaledWidth, std::int32_t& scaledHeight) {
    shrunkSize(width, height, maxSide, scaledWidth, scaledHeight);
    if (scaledWidth == width && scaledHeight == height) {
        // Still a copy, so the result never refers to the caller's pixels.
        return {pixels, pixels + static_cast<std::size_t>(width) * height};
    }
    return scaleTo(pixels, width, height, scaledWidth, scaledHeight);
}

// Neither scaled side may exceed its old one, and all four must be positive.
std::vector<PackedColor> scaleTo(const PackedColor* pixels, std::int32_t width, std::int32_t height,
                                 std::int32_t scaledWidth, std::int32_t scaledHeight) {
    const std::vector<Split> columns = splitsAlong(width, scaledWidth);
    const std::vector<Split> rows = splitsAlong(height, scaledHeight);

    // Channel sums weighted by the shared area: at most 255 * width * height each.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(scaledWidth) * scaledHeight * 3, 0);
    std::vector<std::uint64_t> rowSums(static_cast<std::size_t>(scaledWidth) * 3);
    for (std::int32_t y = 0; y < height; ++y) {
        // Holds one old row at a time, already shared out across but not yet weighted by height.
        std::fill(rowSums.begin(), rowSums.end(), 0);
        const PackedColor* row = pixels + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) {
            const Split split = columns[x];
            const std::uint64_t channels[3] = {static_cast<std::uint64_t>(colorRed(row[x])),
                                               static_cast<std::uint64_t>(colorGreen(row[x])),
                                               static_cast<std::uint64_t>(colorBlue(row[x]))};
            const auto firstShare = static_cast<std::uint64_t>(split.firstShare);
            const auto restShare = static_cast<std::uint64_t>(scaledWidth) - firstShare;
            std::uint64_t* first = &rowSums[static_cast<std::size_t>(split.first) * 3];
            for (int c = 0; c < 3; ++c) {
                first[c] += channels[c] * firstShare;
                // The last old pixel ends exactly where the last new one does, so its rest is 0;
                // without the test it would write past the end of the row.
                if (restShare > 0) {
                    first[3 + c] += channels[c] * restShare;
                }
            }
        }
        const Split split = rows[y];
        const auto firstShare = static_cast<std::uint64_t>(split.firstShare);
        const auto restShare = static_cast<std::uint64_t>(scaledHeight) - firstShare;
        std::uint64_t* first = &sums[static_cast<std::size_t>(split.first) * scaledWidth * 3];
        for (std::size_t i = 0; i < rowSums.size(); ++i) {
            first[i] += rowSums[i] * firstShare;
            if (restShare > 0) {
                // One row of sums further on is the new row below; the last old row has no rest,
                // for the same reason as the last column.
                first[rowSums.size() + i] += rowSums[i] * restShare;
            }
        }
    }

    // Every new pixel covers width x height units.
    const std::uint64_t area =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    std::vector<PackedColor> scaled(static_cast<std::size_t>(scaledWidth) * scaledHeight);
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        const std::uint64_t* sum = &sums[3 * i];
        const auto mean = [area](std::uint64_t total) {
            // Half the area is added to round to nearest: levels 10 and 13 merged into one pixel
            // give (23 + 1) / 2 = 12. A mean cannot exceed 255, as the weights add up to the area.
            return static_cast<int>((total + area / 2) / area);
        };
        scaled[i] = packColor(mean(sum[0]), mean(sum[1]), mean(sum[2]));
    }
    return scaled;
}

}  // namespace strandel
