#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "raster/pixels.h"

enum class OutputFormat { bitmap, svg, png };

// A file the program writes at each snapshot and at the end of the run.
struct OutputFile {
    std::string path;
    OutputFormat format;
};

// "out.bmp" and "out.svg" in the current folder.
std::vector<OutputFile> defaultOutputs();

// The format a path's extension names (.bmp, .svg or .png, in any case); none for
// any other.
std::optional<OutputFormat> outputFormatFor(const std::string& path);

// What a snapshot is made of: the committed picture, and the drawing of the
// background and the curves accepted so far, in order.
struct Snapshot {
    const PackedColor* picture;
    std::int32_t width;
    std::int32_t height;
    PackedColor background;
    const Curve* curves;
    std::size_t curveCount;
};

// Replaces each output whole with the snapshot, in order. False when any could
// not be written; each failure is reported on standard error.
bool writeOutputs(const std::vector<OutputFile>& outputs, const Snapshot& snapshot);
