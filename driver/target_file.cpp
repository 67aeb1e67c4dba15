/*
 * Opens the file at a path, decodes it and returns the picture with its full-scale size, or turns
 * the failure into one line on standard error. loadTarget runs the steps in order: open, look at
 * the first bytes to tell the format, decode within the limits, close, then judge the outcome. The
 * helpers above it supply the wording. A failed read is judged before the decoder's own verdict,
 * and a picture over the limits before the general reasons.
 */
#include "driver/target_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/target_limits.h"
#include "platform/terminal_safe.h"

namespace strandel {

namespace {

// Starts with a semicolon because it is appended to a reason clause that is already complete.
const char* const kConvertAdvice =
    "; save it as PNG, or convert it to a 24-bit BMP with -type TrueColor -alpha off";

const char* formatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::png:
            return "PNG";
        case PictureFormat::jpeg:
            return "JPEG";
        case PictureFormat::bmp:
            // Leaves the switch so that the return below serves BMP and also ends the function on
            // every path.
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
            // The std::string is needed because two character pointers cannot be added.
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
            // The decoder's detail goes in brackets when there is one; without it the sentence
            // ends at "damaged".
            return "the " + name + " data is damaged" +
                   (decoded.detail.empty() ? "" : " (" + decoded.detail + ")");
        case PictureProblem::endsEarly:
            return "the " + name + " data ends early; the file is incomplete";
        case PictureProblem::unsupportedJpegCmyk:
            return "CMYK JPEG files are not read; save it as an RGB JPEG or as PNG";
        // loadTarget gets here only when the decoder gave no positive width and height; with both
        // known, tooLargeReason words the refusal instead.
        case PictureProblem::tooLarge:
            return "the picture is too large to search on this machine";
    }
    return {};
}

void reportProblem(const char* path, const std::string& reason) {
    // Without this case the message would have a gap where the file's name belongs.
    if (*path == '\0') {
        std::fputs("Cannot read the target: its path is empty\n", stderr);
        return;
    }
    std::fprintf(stderr, "Cannot read %s: %s\n", terminalSafe(path).c_str(), reason.c_str());
}

// The file opened for reading, or null with the reason.
std::FILE* openTarget(const char* path, std::string& reason) {
    std::error_code error;
    // Asked before fopen, since some platforms open a folder for reading and fail only at the
    // first read. The error_code overload does not throw, so a path that cannot be examined goes
    // on to fopen, which sets errno.
    if (std::filesystem::is_directory(path, error)) {
        reason = "it is a folder, not a picture file";
        return nullptr;
    }
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        reason = errno == ENOENT ? "the file does not exist" : std::strerror(errno);
    }
    return stream;
}

// A BMP whose pixel data ends early is read all the same; the user learns how
// much of it the file holds before the run is set up.
void warnOfMissingRows(const char* path, const DecodedPicture& decoded) {
    if (!decoded.image.pixels.empty() && decoded.storedRows < decoded.image.height) {
        std::fprintf(stderr,
                     "Warning: the pixel data of %s ends after %d of the %d rows it declares; "
                     "the rows after repeat the last one read\n",
                     terminalSafe(path).c_str(), decoded.storedRows, decoded.image.height);
    }
}

}  // namespace

LoadedTarget loadTarget(const char* path, const TargetBounds& bounds) {
    std::string reason;
    std::FILE* stream = openTarget(path, reason);
    if (stream == nullptr) {
        reportProblem(path, reason);
        return {};
    }
    ByteSource source = streamSource(stream);
    const std::vector<unsigned char>& first = peekBytes(source, 8);
    // The format is worked out now because `first` refers to the source's own look-ahead buffer,
    // which decoding may change. The peeked bytes are not lost: the decoder takes them again
    // first.
    const PictureFormat format = pictureFormatOf(first.data(), first.size());
    DecodedPicture decoded = decodePicture(source, targetLimits(bounds));
    std::fclose(stream);
    // A failed read hands the decoder fewer bytes, just as the end of the file does, so its result
    // could blame the file for ending early. The stored errno value tells the two apart and
    // outlives the closed stream.
    if (source.error != 0) {
        reportProblem(path, std::strerror(source.error));
        return {};
    }
    if (decoded.problem == PictureProblem::tooLarge && decoded.image.width > 0 &&
        decoded.image.height > 0) {
        reportProblem(path, tooLargeReason(decoded.image.width, decoded.image.height, bounds));
        return {};
    }
    if (decoded.image.pixels.empty()) {
        reportProblem(path, reasonFor(decoded, format));
    }
    // A picture without pixels passes the check in there silently, so a failure reported above
    // gets no second line.
    if (format == PictureFormat::bmp) {
        warnOfMissingRows(path, decoded);
    }
    // A positive fullWidth marks a picture decoded at a reduced scale. One declared as 8000 x 6000
    // and decoded to 1000 x 750 returns the small image with 8000 and 6000; otherwise the image's
    // own size is the full size.
    const bool reduced = decoded.fullWidth > 0;
    const std::int32_t fullWidth = reduced ? decoded.fullWidth : decoded.image.width;
    const std::int32_t fullHeight = reduced ? decoded.fullHeight : decoded.image.height;
    return {std::move(decoded.image), fullWidth, fullHeight};
}

}  // namespace strandel
