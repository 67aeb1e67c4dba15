#include "raster/area_coverage.h"

#include <algorithm>

namespace strandel {

namespace {

// Whole numbers below and above v, for |v| well below 2^62, without the library's
// rounding functions.
std::int64_t floorOf(double v) {
    const auto i = static_cast<std::int64_t>(v);
    return static_cast<double>(i) > v ? i - 1 : i;
}

std::int64_t ceilOf(double v) {
    const auto i = static_cast<std::int64_t>(v);
    return static_cast<double>(i) < v ? i + 1 : i;
}

// One row's changes: pixels from `first` on are in `changes`, those left of the
// picture change all of the row, those right of it nothing in it.
struct RowChanges {
    double* changes;
    std::int64_t first;
    std::int64_t width;
    double carry = 0;

    void add(std::int64_t x, double change) {
        if (x >= width) {
            return;
        }
        if (x < 0) {
            carry += change;
            return;
        }
        changes[x - first] += change;
    }
    // The same change to every pixel from `from` to `to`.
    void addRun(std::int64_t from, std::int64_t to, double change) {
        const std::int64_t leftOfPicture = std::clamp<std::int64_t>(-from, 0, to - from + 1);
        carry += static_cast<double>(leftOfPicture) * change;
        for (std::int64_t x = std::max<std::int64_t>(from, 0); x <= std::min(to, width - 1); ++x) {
            changes[x - first] += change;
        }
    }
};

// An edge's part within one row, from x at its top to xNext at its bottom,
// `height` of a row tall, signed by its direction, from the pixel leftCell to the
// one rightCell - 1: the area it sweeps right of
// itself goes to the pixel it is in, what lies beyond to the next pixels.
void addRowPiece(RowChanges& row, const StrokeScratch::Piece& piece) {
    const double x = piece.x;
    const double xNext = piece.xNext;
    const double height = piece.height;
    const double left = std::min(x, xNext);
    const double right = std::max(x, xNext);
    const std::int64_t leftCell = piece.leftCell;
    const std::int64_t rightCell = piece.rightCell;
    const auto leftFloor = static_cast<double>(leftCell);
    const auto rightCeil = static_cast<double>(rightCell);
    if (rightCell <= leftCell + 1) {
        // Within one pixel: the share right of the piece's middle.
        const double middle = 0.5 * (x + xNext) - leftFloor;
        row.add(leftCell, height - height * middle);
        row.add(leftCell + 1, height * middle);
        return;
    }
    // Across several pixels: a triangle in the first, a trapezoid in each after.
    const double perPixel = 1 / (right - left);
    const double leftPart = left - leftFloor;
    const double first = 0.5 * perPixel * (1 - leftPart) * (1 - leftPart);
    const double rightPart = right - rightCeil + 1;
    const double last = 0.5 * perPixel * rightPart * rightPart;
    row.add(leftCell, height * first);
    if (rightCell == leftCell + 2) {
        row.add(leftCell + 1, height * (1 - first - last));
    } else {
        const double second = perPixel * (1.5 - leftPart);
        row.add(leftCell + 1, height * (second - first));
        row.addRun(leftCell + 2, rightCell - 2, height * perPixel);
        const double beforeLast = second + static_cast<double>(rightCell - leftCell - 3) * perPixel;
        row.add(rightCell - 1, height * (1 - beforeLast - last));
    }
    row.add(rightCell, height * last);
}

std::int32_t inLevels(double share) {
    const double magnitude = share < 0 ? -share : share;
    return magnitude >= 1 ? 255 : static_cast<std::int32_t>(magnitude * 255 + 0.5);
}

// Room for `more` pixels at the end of the list.
PixelCoverage* roomFor(StrokeScratch& scratch, std::size_t more) {
    const std::size_t needed = scratch.coveredCount + more;
    if (needed > scratch.coveredRoom) {
        const std::size_t room = std::max({needed, 2 * scratch.coveredRoom, std::size_t{1024}});
        auto grown = std::make_unique<PixelCoverage[]>(room);
        std::copy_n(scratch.covered.get(), scratch.coveredCount, grown.get());
        scratch.covered = std::move(grown);
        scratch.coveredRoom = room;
    }
    return scratch.covered.get() + scratch.coveredCount;
}

void listRun(StrokeScratch& scratch, std::int64_t rowStart, std::int64_t from, std::int64_t to,
             std::int32_t level) {
    PixelCoverage* out = roomFor(scratch, static_cast<std::size_t>(to - from));
    for (std::int64_t x = from; x < to; ++x) {
        *out++ = {static_cast<std::int32_t>(rowStart + x), level};
    }
    scratch.coveredCount += static_cast<std::size_t>(to - from);
}

}  // namespace

void startCoverage(StrokeScratch& scratch) {
    scratch.edges.clear();
    scratch.coveredCount = 0;
}

void addCoverageEdge(StrokeScratch& scratch, PlanePoint from, PlanePoint to) {
    if (from.y == to.y) {
        return;
    }
    const double sign = from.y < to.y ? 1 : -1;
    if (from.y > to.y) {
        std::swap(from, to);
    }
    scratch.edges.push_back({from.x, from.y, to.y, (to.x - from.x) / (to.y - from.y), sign});
}

void listCoverage(StrokeScratch& scratch, std::int32_t width, std::int32_t height) {
    const std::vector<StrokeScratch::Edge>& edges = scratch.edges;
    // Edges by their tops, the first added first among equals.
    std::vector<std::int32_t>& order = scratch.order;
    order.resize(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        order[i] = static_cast<std::int32_t>(i);
    }
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return edges[a].topY < edges[b].topY || (edges[a].topY == edges[b].topY && a < b);
    });
    if (scratch.rowChanges.size() < static_cast<std::size_t>(width) + 2) {
        scratch.rowChanges.assign(static_cast<std::size_t>(width) + 2, 0.0);
    }
    std::vector<std::int32_t>& active = scratch.active;
    active.clear();
    if (scratch.pieces.size() < edges.size()) {
        scratch.pieces.resize(edges.size());
    }
    std::size_t next = 0;
    for (std::int64_t y = 0; y < height; ++y) {
        if (active.empty()) {
            if (next == order.size()) {
                break;
            }
            // Straight to the next row with an edge in it.
            y = std::max(y, floorOf(edges[order[next]].topY));
            if (y >= height) {
                break;
            }
        }
        const auto rowTop = static_cast<double>(y);
        const double rowBottom = rowTop + 1;
        while (next < order.size() && edges[order[next]].topY < rowBottom) {
            active.push_back(order[next++]);
        }
        std::int64_t leftmost = width;
        std::int64_t rightmost = -1;
        std::size_t pieceCount = 0;
        std::size_t kept = 0;
        for (const std::int32_t e : active) {
            const StrokeScratch::Edge& edge = edges[e];
            if (edge.bottomY <= rowTop) {
                continue;  // ended above this row
            }
            active[kept++] = e;
            const double top = std::max(rowTop, edge.topY);
            const double bottom = std::min(rowBottom, edge.bottomY);
            const double x = edge.topX + (top - edge.topY) * edge.slope;
            const double xNext = edge.topX + (bottom - edge.topY) * edge.slope;
            const std::int64_t leftCell = floorOf(std::min(x, xNext));
            const std::int64_t rightCell = ceilOf(std::max(x, xNext));
            leftmost = std::min(leftmost, leftCell);
            rightmost = std::max(rightmost, rightCell);
            scratch.pieces[pieceCount++] = {x, xNext, edge.sign * (bottom - top), leftCell,
                                            rightCell};
        }
        active.resize(kept);
        const std::int64_t first = std::clamp<std::int64_t>(leftmost, 0, width);
        const std::int64_t end = std::clamp<std::int64_t>(rightmost + 1, first, width);
        // All zero between rows: the sweep below clears what it reads.
        double* changes = scratch.rowChanges.data();
        RowChanges row{changes, first, width};
        for (std::size_t i = 0; i < pieceCount; ++i) {
            addRowPiece(row, scratch.pieces[i]);
        }
        const std::int64_t rowStart = y * width;
        double share = row.carry;
        if (const std::int32_t level = inLevels(share); level > 0) {
            listRun(scratch, rowStart, 0, first, level);
        }
        PixelCoverage* const listed = roomFor(scratch, static_cast<std::size_t>(end - first));
        PixelCoverage* out = listed;
        for (std::int64_t x = first; x < end; ++x) {
            share += changes[x - first];
            changes[x - first] = 0;
            const std::int32_t level = inLevels(share);
            *out = {static_cast<std::int32_t>(rowStart + x), level};
            out += level > 0 ? 1 : 0;
        }
        scratch.coveredCount += static_cast<std::size_t>(out - listed);
        if (const std::int32_t level = inLevels(share); level > 0) {
            listRun(scratch, rowStart, end, width, level);
        }
    }
}

}  // namespace strandel
