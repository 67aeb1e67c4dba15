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

void reachRow(StrokeScratch& scratch, std::int32_t y) {
    if (scratch.rowStamps[y] != scratch.stamp) {
        scratch.rowStamps[y] = scratch.stamp;
        scratch.rowFirstCells[y] = -1;
        scratch.rowCarries[y] = 0;
        scratch.rows.push_back(y);
    }
}

// Pixels right of the picture change nothing in it; those left of it change all
// of their row. A pixel may get several cells, added up when its row is listed.
void addToCell(StrokeScratch& scratch, std::int32_t width, std::int64_t x, std::int32_t y,
               double change) {
    if (x >= width) {
        return;
    }
    if (x < 0) {
        scratch.rowCarries[y] += change;
        return;
    }
    const auto cell = static_cast<std::int32_t>(scratch.cells.size());
    scratch.cells.push_back({static_cast<std::int32_t>(x), scratch.rowFirstCells[y], change});
    scratch.rowFirstCells[y] = cell;
}

// The edge's part within one row, from x at its top to xNext at its bottom,
// `height` of a row tall, signed by its direction: the area it sweeps right of
// itself goes to the pixel it is in, what lies beyond to the next pixels.
void addRowPiece(StrokeScratch& scratch, std::int32_t width, std::int32_t y, double x, double xNext,
                 double height) {
    const double left = std::min(x, xNext);
    const double right = std::max(x, xNext);
    const std::int64_t leftCell = floorOf(left);
    const std::int64_t rightCell = ceilOf(right);
    const auto leftFloor = static_cast<double>(leftCell);
    const auto rightCeil = static_cast<double>(rightCell);
    if (rightCell <= leftCell + 1) {
        // Within one pixel: the share right of the piece's middle.
        const double middle = 0.5 * (x + xNext) - leftFloor;
        addToCell(scratch, width, leftCell, y, height - height * middle);
        addToCell(scratch, width, leftCell + 1, y, height * middle);
        return;
    }
    // Across several pixels: a triangle in the first, a trapezoid in each after.
    const double perPixel = 1 / (right - left);
    const double leftPart = left - leftFloor;
    const double first = 0.5 * perPixel * (1 - leftPart) * (1 - leftPart);
    const double rightPart = right - rightCeil + 1;
    const double last = 0.5 * perPixel * rightPart * rightPart;
    addToCell(scratch, width, leftCell, y, height * first);
    if (rightCell == leftCell + 2) {
        addToCell(scratch, width, leftCell + 1, y, height * (1 - first - last));
    } else {
        const double second = perPixel * (1.5 - leftPart);
        addToCell(scratch, width, leftCell + 1, y, height * (second - first));
        const std::int64_t middleFrom = leftCell + 2;
        const std::int64_t middleTo = rightCell - 2;
        const std::int64_t middleLeftOfPicture =
            std::clamp<std::int64_t>(-middleFrom, 0, middleTo - middleFrom + 1);
        scratch.rowCarries[y] += static_cast<double>(middleLeftOfPicture) * height * perPixel;
        for (std::int64_t cell = std::max<std::int64_t>(middleFrom, 0);
             cell <= std::min<std::int64_t>(middleTo, width - 1); ++cell) {
            addToCell(scratch, width, cell, y, height * perPixel);
        }
        const double beforeLast = second + static_cast<double>(rightCell - leftCell - 3) * perPixel;
        addToCell(scratch, width, rightCell - 1, y, height * (1 - beforeLast - last));
    }
    addToCell(scratch, width, rightCell, y, height * last);
}

std::int32_t inLevels(double share) {
    const double magnitude = share < 0 ? -share : share;
    return magnitude >= 1 ? 255 : static_cast<std::int32_t>(magnitude * 255 + 0.5);
}

void sortRowCells(std::vector<StrokeScratch::Cell>& cells) {
    const auto byColumn = [](const StrokeScratch::Cell& a, const StrokeScratch::Cell& b) {
        return a.x < b.x;
    };
    if (cells.size() > 16) {
        std::sort(cells.begin(), cells.end(), byColumn);
        return;
    }
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const StrokeScratch::Cell cell = cells[i];
        std::size_t j = i;
        for (; j > 0 && cells[j - 1].x > cell.x; --j) {
            cells[j] = cells[j - 1];
        }
        cells[j] = cell;
    }
}

void listRun(StrokeScratch& scratch, std::size_t rowStart, std::int32_t from, std::int32_t to,
             std::int32_t level) {
    for (std::int32_t x = from; x < to; ++x) {
        scratch.covered.push_back({static_cast<std::int32_t>(rowStart + x), level});
    }
}

}  // namespace

void startCoverage(StrokeScratch& scratch, std::int32_t height) {
    const auto rows = static_cast<std::size_t>(height > 0 ? height : 0);
    if (scratch.rowStamps.size() < rows) {
        scratch.rowStamps.resize(rows, 0);
        scratch.rowFirstCells.resize(rows, -1);
        scratch.rowCarries.resize(rows, 0);
    }
    if (++scratch.stamp == 0) {
        std::fill(scratch.rowStamps.begin(), scratch.rowStamps.end(), 0);
        scratch.stamp = 1;
    }
    scratch.rows.clear();
    scratch.cells.clear();
    scratch.covered.clear();
}

void addCoverageEdge(StrokeScratch& scratch, std::int32_t width, std::int32_t height,
                     PlanePoint from, PlanePoint to) {
    if (from.y == to.y) {
        return;
    }
    double sign = 1;
    if (from.y > to.y) {
        std::swap(from, to);
        sign = -1;
    }
    const double top = std::max(from.y, 0.0);
    const double bottom = std::min(to.y, static_cast<double>(height));
    if (top >= bottom) {
        return;
    }
    const double slope = (to.x - from.x) / (to.y - from.y);
    const auto firstRow = static_cast<std::int32_t>(floorOf(top));
    const auto lastRow = static_cast<std::int32_t>(ceilOf(bottom)) - 1;
    double x = from.x + (top - from.y) * slope;
    for (std::int32_t y = firstRow; y <= lastRow; ++y) {
        reachRow(scratch, y);
        const double pieceTop = std::max(static_cast<double>(y), top);
        const double pieceBottom = std::min(static_cast<double>(y + 1), bottom);
        const double xNext = from.x + (pieceBottom - from.y) * slope;
        addRowPiece(scratch, width, y, x, xNext, sign * (pieceBottom - pieceTop));
        x = xNext;
    }
}

void listCoverage(StrokeScratch& scratch, std::int32_t width) {
    for (const std::int32_t y : scratch.rows) {
        scratch.rowCells.clear();
        for (std::int32_t cell = scratch.rowFirstCells[y]; cell >= 0;
             cell = scratch.cells[cell].next) {
            scratch.rowCells.push_back(scratch.cells[cell]);
        }
        // Back in the order they came, which along an edge is already sorted.
        std::reverse(scratch.rowCells.begin(), scratch.rowCells.end());
        sortRowCells(scratch.rowCells);
        const std::size_t rowStart = static_cast<std::size_t>(y) * width;
        double share = scratch.rowCarries[y];
        std::int32_t x = 0;
        const std::size_t cellCount = scratch.rowCells.size();
        for (std::size_t i = 0; i < cellCount;) {
            const std::int32_t cellX = scratch.rowCells[i].x;
            if (const std::int32_t level = inLevels(share); level > 0) {
                listRun(scratch, rowStart, x, cellX, level);
            }
            for (; i < cellCount && scratch.rowCells[i].x == cellX; ++i) {
                share += scratch.rowCells[i].change;
            }
            if (const std::int32_t level = inLevels(share); level > 0) {
                listRun(scratch, rowStart, cellX, cellX + 1, level);
            }
            x = cellX + 1;
        }
        if (const std::int32_t level = inLevels(share); level > 0) {
            listRun(scratch, rowStart, x, width, level);
        }
    }
}

}  // namespace strandel
