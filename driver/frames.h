#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/outputs.h"

namespace strandel {

// A numbered file name such as "frames/%05d.png", taken apart.
struct FramePattern {
    std::string before;  // the text before the number, "%%" read as "%"
    std::string after;   // the text after it, likewise
    bool zeroPadded = false;
    int width = 0;  // the least number of characters of the number
    OutputFormat format = OutputFormat::bitmap;
};

// Exactly one %d, with an optional 0 flag and a width up to 20, and "%%" for a
// percent sign; the name ends in .bmp, .svg or .png, in any case, which gives the
// format. Nothing otherwise, with the line to print in `problem`.
std::optional<FramePattern> parseFramePattern(const std::string& text, std::string& problem);

std::string frameFileName(const FramePattern& pattern, std::int64_t number);

// Whether some frame's file is `path`, the two spelled alike once made absolute
// and tidied (and, on Windows, in either case).
bool frameMayBeNamed(const FramePattern& pattern, const std::string& path);

// The files already in the frames' folder that some frame would replace.
std::vector<std::string> existingFrameFiles(const FramePattern& pattern);

// Frame j shows the picture after j * every iterations, frame 0 the starting
// picture: after `iteration` iterations the frames up to lastFrameDue are due. A
// run that ends between two frames ends with one more, so that the last frame is
// always the final picture: frameNumber is the last frame of a run that ends there.
std::int64_t lastFrameDue(std::int64_t iteration, std::int32_t every);
std::int64_t frameNumber(std::int64_t iteration, std::int32_t every);

}  // namespace strandel
