#include "driver/target_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/target_limits.h"

namespace {

const char* const kConvertAdvice =
    "; save it as PNG, or convert it to a 24-bit BMP with -type TrueColor -alpha off";

const char* formatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::png:
            return "PNG";
        case PictureFormat::jpeg:
            return "JPEG";
        case PictureFormat::bmp:
            break;
    }
    return "BMP";
}

std::string reasonFor(const DecodedPicture& decoded, PictureFormat format) {
    const std::string name = formatName(format);
    switch (decoded.problem) {
        case PictureProblem::none:
            break;
        case PictureProblem::empty:
            return "the file is empty";
        case PictureProblem::unknownFormat:
            return "it is neither a BMP, a PNG nor a JPEG picture";
        case PictureProblem::bitmap32Bit:
            return std::string("32-bit BMP files are not read") + kConvertAdvice;
        case PictureProblem::bitmap16Bit:
            return std::string("16-bit BMP files are not read") + kConvertAdvice;
        case PictureProblem::bitmapPalette:
            return std::string("BMP files with a palette are not read") + kConvertAdvice;
        case PictureProblem::bitmapCompressed:
            return std::string("compressed BMP files are not read") + kConvertAdvice;
        case PictureProblem::bitmapOtherDepth:
            return std::string("only 24-bit BMP files are read") + kConvertAdvice;
        case PictureProblem::bitmapTopDown:
            return std::string("BMP files with their rows stored top-down are not read") +
                   kConvertAdvice;
        case PictureProblem::noPixels:
            return "the picture has no pixels (a width or height of 0 or less)";
        case PictureProblem::damaged:
            return "the " + name + " data is damaged" +
                   (decoded.detail.empty() ? "" : " (" + decoded.detail + ")");
        case PictureProblem::endsEarly:
            return "the " + name + " data ends early; the file is incomplete";
        case PictureProblem::unsupportedJpegCmyk:
            return "CMYK JPEG files are not read; save it as an RGB JPEG or as PNG";
        case PictureProblem::tooLarge:
            return "the picture is too large to search on this machine";
    }
    return {};
}

void reportProblem(const char* path, const std::string& reason) {
    if (*path == '\0') {
        std::fputs("Cannot read the target: its path is empty\n", stderr);
        return;
    }
    std::fprintf(stderr, "Cannot read %s: %s\n", path, reason.c_str());
}

// The whole file, or false with the reason when it cannot be read. Files far
// larger than any picture within the limits could be are not read whole.
bool readWholeFile(const char* path, std::int64_t largestSize, std::vector<unsigned char>& bytes,
                   std::string& reason) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        reason = "it is a folder, not a picture file";
        return false;
    }
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        reason = errno == ENOENT ? "the file does not exist" : std::strerror(errno);
        return false;
    }
    unsigned char block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0 &&
           static_cast<std::int64_t>(bytes.size()) <= largestSize) {
        bytes.insert(bytes.end(), block, block + got);
    }
    const bool failed = std::ferror(stream) != 0;
    const int readError = errno;
    std::fclose(stream);
    if (failed) {
        reason = std::strerror(readError);
        return false;
    }
    if (static_cast<std::int64_t>(bytes.size()) > largestSize) {
        reason = "the file is too large to be a picture this machine can search";
        return false;
    }
    return true;
}

}  // namespace

Image loadTarget(const char* path, std::int64_t maxPixels, std::int64_t searchablePixels) {
    const PictureLimits limits = targetLimits(maxPixels, searchablePixels);
    // A compressed picture is smaller than its pixels; a few bytes per pixel and
    // room for metadata cover every real file.
    const std::int64_t largestSize = limits.maxPixelCount * 16 + (std::int64_t{64} << 20);
    std::vector<unsigned char> bytes;
    std::string reason;
    if (!readWholeFile(path, largestSize, bytes, reason)) {
        reportProblem(path, reason);
        return {};
    }
    const DecodedPicture decoded = decodePicture(bytes.data(), bytes.size(), limits);
    if (decoded.problem == PictureProblem::tooLarge && decoded.image.width > 0 &&
        decoded.image.height > 0) {
        reportProblem(path, tooLargeReason(decoded.image.width, decoded.image.height, maxPixels,
                                           searchablePixels));
        return {};
    }
    if (decoded.image.pixels == nullptr) {
        reportProblem(path, reasonFor(decoded, pictureFormatOf(bytes.data(), bytes.size())));
    }
    return decoded.image;
}
