// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdlib>

#include "files/jpeg.h"
#include "files/orientation.h"

namespace strandel {

namespace {

// Every scan of a progressive JPEG passes over the whole picture; real files have
// about ten, and a crafted one with thousands would keep the decoder busy for long.
constexpr int kMostScans = 100;
// Besides its output, the decoder needs at most a few bytes per pixel for a
// progressive picture's coefficients, and some tables.
constexpr long kMemoryPerPixel = 16;
constexpr long kMemoryBeyondPixels = 16L << 20;

// Feeds the decoder from a ByteSource, a block at a time.
struct JpegSource {
    jpeg_source_mgr manager{};  // first, so that the decoder's pointer to it is one to this
    ByteSource* bytes = nullptr;
    JOCTET block[1 << 16] = {};
};

void startSource(j_decompress_ptr) {}

// Data that ends early is warned about, as libjpeg's own sources do, and ends in
// an end marker so that the decoder stops.
boolean fillBlock(j_decompress_ptr decompress) {
    auto* source = reinterpret_cast<JpegSource*>(decompress->src);
    std::size_t got = takeBytes(*source->bytes, source->block, sizeof source->block);
    if (got == 0) {
        WARNMS(decompress, JWRN_JPEG_EOF);
        source->block[0] = 0xFF;
        source->block[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->block;
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void skipBytes(j_decompress_ptr decompress, long count) {
    jpeg_source_mgr& manager = *decompress->src;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        fillBlock(decompress);
    }
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void endSource(j_decompress_ptr) {}

// Everything the decoding touches after setjmp lives here, outside the frame that
// longjmp returns to.
struct JpegRead {
    jpeg_decompress_struct decompress{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    JpegSource source;
    PictureProblem problem = PictureProblem::damaged;
    char message[JMSG_LENGTH_MAX] = {};
    Image stored;
    unsigned char* row = nullptr;
    // The size the header declares, kept for a picture refused as too large and
    // for one read at a reduced scale.
    std::int32_t declaredWidth = 0;
    std::int32_t declaredHeight = 0;
    bool reduced = false;
};

JpegRead& readOf(j_common_ptr info) {
    return *static_cast<JpegRead*>(info->client_data);
}

[[noreturn]] void fail(j_common_ptr info, PictureProblem problem) {
    JpegRead& read = readOf(info);
    read.problem = problem;
    (*info->err->format_message)(info, read.message);
    std::longjmp(read.jump, 1);
}

[[noreturn]] void onError(j_common_ptr info) {
    const int code = info->err->msg_code;
    fail(info, code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE
                   ? PictureProblem::tooLarge
                   : PictureProblem::damaged);
}

// Warnings are how libjpeg reports corrupt or missing data while it goes on with
// grey filler; a picture made of filler is not the picture. Bytes between markers
// are skipped harmlessly, and many cameras leave some before the end marker.
void onMessage(j_common_ptr info, int level) {
    if (level >= 0 || info->err->msg_code == JWRN_EXTRANEOUS_DATA) {
        return;
    }
    fail(info, info->err->msg_code == JWRN_JPEG_EOF ? PictureProblem::endsEarly
                                                    : PictureProblem::damaged);
}

void onProgress(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMostScans) {
        JpegRead& read = readOf(info);
        read.problem = PictureProblem::damaged;
        std::snprintf(read.message, sizeof read.message, "more than %d scans", kMostScans);
        std::longjmp(read.jump, 1);
    }
}

int orientationOf(j_decompress_ptr decompress) {
    for (jpeg_saved_marker_ptr marker = decompress->marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            const int orientation = exifOrientation(marker->data, marker->data_length);
            if (orientation != 1) {
                return orientation;
            }
        }
    }
    return 1;
}

// The largest of the decoder's quick reductions, 1/8, 1/4 or 1/2, that keeps the
// longer side at least `side` pixels, from which the area mean shrinks it the rest
// of the way; 1 when the picture is not to be shrunk. Each side then stays at
// least as long as the area mean makes it.
unsigned reductionFor(JDIMENSION width, JDIMENSION height, std::int32_t side) {
    const std::int64_t longer = std::max(width, height);
    for (const unsigned denominator : {8u, 4u, 2u}) {
        if (side > 0 && longer >= std::int64_t{side} * denominator) {
            return denominator;
        }
    }
    return 1;
}

// With the output size worked out for the reduction asked for.
bool declaresTooLarge(j_decompress_ptr decompress, const PictureLimits& limits) {
    return exceedsLimits(decompress->image_width, decompress->image_height,
                         std::int64_t{decompress->output_width} * decompress->output_height,
                         limits);
}

bool readInto(JpegRead& read, const PictureLimits& limits, int& orientation) {
    if (setjmp(read.jump)) {
        return false;
    }
    jpeg_decompress_struct& decompress = read.decompress;
    jpeg_create_decompress(&decompress);
    const std::int64_t decodedLimit =
        limits.maxDecodedPixels > 0 ? limits.maxDecodedPixels : limits.maxPixelCount;
    decompress.mem->max_memory_to_use =
        decodedLimit < (LONG_MAX - kMemoryBeyondPixels) / kMemoryPerPixel
            ? static_cast<long>(decodedLimit) * kMemoryPerPixel + kMemoryBeyondPixels
            : LONG_MAX;
    read.progress.progress_monitor = onProgress;
    decompress.progress = &read.progress;
    decompress.src = &read.source.manager;
    jpeg_save_markers(&decompress, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&decompress, TRUE) != JPEG_HEADER_OK) {
        read.problem = PictureProblem::damaged;
        return false;
    }
    decompress.scale_num = 1;
    decompress.scale_denom =
        reductionFor(decompress.image_width, decompress.image_height, limits.shrinkToSide);
    jpeg_calc_output_dimensions(&decompress);
    read.declaredWidth = static_cast<std::int32_t>(decompress.image_width);
    read.declaredHeight = static_cast<std::int32_t>(decompress.image_height);
    read.reduced = decompress.scale_denom > 1;
    if (declaresTooLarge(&decompress, limits)) {
        read.problem = PictureProblem::tooLarge;
        return false;
    }
    if (decompress.jpeg_color_space == JCS_CMYK || decompress.jpeg_color_space == JCS_YCCK) {
        read.problem = PictureProblem::unsupportedJpegCmyk;
        return false;
    }
    orientation = orientationOf(&decompress);
    decompress.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decompress);
    const JDIMENSION width = decompress.output_width;
    const JDIMENSION height = decompress.output_height;
    read.row = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width) * 3));
    if (read.row == nullptr || !allocatePixels(read.stored, static_cast<std::int32_t>(width),
                                               static_cast<std::int32_t>(height))) {
        read.problem = PictureProblem::tooLarge;
        return false;
    }
    while (decompress.output_scanline < height) {
        PackedColor* out = read.stored.pixels.data() +
                           static_cast<std::size_t>(decompress.output_scanline) * width;
        JSAMPROW rows[1] = {read.row};
        jpeg_read_scanlines(&decompress, rows, 1);
        for (JDIMENSION x = 0; x < width; ++x) {
            out[x] = packColor(read.row[3 * x], read.row[3 * x + 1], read.row[3 * x + 2]);
        }
    }
    // Reading on to the end marker notices data that ends before it.
    jpeg_finish_decompress(&decompress);
    return true;
}

}  // namespace

bool hasJpegSignature(const unsigned char* bytes, std::size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

DecodedPicture decodeJpeg(const unsigned char* bytes, std::size_t size,
                          const PictureLimits& limits) {
    ByteSource source = memorySource(bytes, size);
    return decodeJpeg(source, limits);
}

DecodedPicture decodeJpeg(ByteSource& source, const PictureLimits& limits) {
    JpegRead read;
    read.source.bytes = &source;
    read.source.manager.init_source = startSource;
    read.source.manager.fill_input_buffer = fillBlock;
    read.source.manager.skip_input_data = skipBytes;
    read.source.manager.resync_to_restart = jpeg_resync_to_restart;
    read.source.manager.term_source = endSource;
    read.decompress.err = jpeg_std_error(&read.errors);
    read.decompress.client_data = &read;
    read.errors.error_exit = onError;
    read.errors.emit_message = onMessage;
    int orientation = 1;
    const bool decoded = readInto(read, limits, orientation);
    jpeg_destroy_decompress(&read.decompress);
    std::free(read.row);
    DecodedPicture result;
    if (!decoded) {
        result.problem = read.problem;
        result.detail = read.message;
        if (read.problem == PictureProblem::tooLarge) {
            result.image.width = read.declaredWidth;
            result.image.height = read.declaredHeight;
        }
        return result;
    }
    if (read.reduced) {
        // Orientations 5 to 8 turn the picture a quarter.
        const bool turned = orientation >= 5;
        result.fullWidth = turned ? read.declaredHeight : read.declaredWidth;
        result.fullHeight = turned ? read.declaredWidth : read.declaredHeight;
    }
    if (orientation == 1) {
        result.image = std::move(read.stored);
        return result;
    }
    result.image = turnUpright(read.stored, orientation);
    if (result.image.pixels.empty()) {
        result.problem = PictureProblem::tooLarge;
    }
    return result;
}

}  // namespace strandel
