#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "strandel/pixels.h"

namespace strandel {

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

// The output that is the file `targetPath` names, under this name or another
// (a hard link, or a target that is a symbolic link to it); null when none is.
// An output that is itself a symbolic link to the target is no such output: it
// is replaced by a file of its own and the target left alone.
const OutputFile* outputThatIsTheTarget(const std::vector<OutputFile>& outputs,
                                        const char* targetPath);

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

// Why a group of outputs was not written: the file and the errno value.
struct WriteFailure {
    std::string path;
    int error = 0;
};

// Replaces the outputs whole with the snapshot, as one group: when any of them
// cannot be written, none is replaced, so the files on disk always come from the
// same snapshot. The failure when the group could not be written.
std::optional<WriteFailure> replaceOutputs(const std::vector<OutputFile>& outputs,
                                           const Snapshot& snapshot);

// "Error writing out.bmp: No space left on device"
std::string failureLine(const WriteFailure& failure);

// replaceOutputs, with the failure's line on standard error. False when the group
// could not be written.
bool writeOutputs(const std::vector<OutputFile>& outputs, const Snapshot& snapshot);

}  // namespace strandel
