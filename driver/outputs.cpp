/*
 * Decides which formats and files a run writes, and writes a snapshot to them as one group.
 * replaceOutputs pairs each output with the snapshot and passes the list to replaceFiles, with
 * produceOutput as the callback that picks the encoder for the format. Errors travel as errno
 * values up to WriteFailure, and writeOutputs is the variant that also prints them.
 */
#include "driver/outputs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "files/bitmap.h"
#include "files/png.h"
#include "files/svg.h"
#include "platform/files.h"
#include "platform/terminal_safe.h"

namespace strandel {

std::vector<OutputFile> defaultOutputs() {
    return {{"out.bmp", OutputFormat::bitmap}, {"out.svg", OutputFormat::svg}};
}

std::optional<OutputFormat> outputFormatFor(const std::string& path) {
    // Only the last extension counts: a.png.bmp is a bitmap. A name that is nothing but .png has
    // no extension and gives no format.
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == ".bmp") {
        return OutputFormat::bitmap;
    }
    if (extension == ".svg") {
        return OutputFormat::svg;
    }
    if (extension == ".png") {
        return OutputFormat::png;
    }
    return std::nullopt;
}

const OutputFile* outputThatIsTheTarget(const std::vector<OutputFile>& outputs,
                                        const char* targetPath) {
    const FileIdentity target = fileIdentity(targetPath, true);
    if (!target.exists) {
        return nullptr;
    }
    for (const OutputFile& output : outputs) {
        const FileIdentity file = fileIdentity(output.path.c_str(), false);
        // A file number is unique only within its device, so both must match.
        if (file.exists && file.device == target.device && file.file == target.file) {
            return &output;
        }
    }
    return nullptr;
}

namespace {

// One output of a snapshot, for its producer.
struct OutputSource {
    OutputFormat format;
    const Snapshot* snapshot;
};

// Puts the output's bytes into the file a block at a time, so that no output is
// ever held whole in memory.
int produceOutput(const void* source, PutBytes put, void* file) {
    // `source` is the OutputSource that replaceOutputs stored in the FileWrite.
    const auto& output = *static_cast<const OutputSource*>(source);
    const Snapshot& snapshot = *output.snapshot;
    const ByteSink sink{put, file};
    switch (output.format) {
        case OutputFormat::bitmap:
            return putBitmap32(sink, snapshot.picture, snapshot.width, snapshot.height);
        case OutputFormat::svg:
            return putSvg(sink, snapshot.curves, static_cast<std::int32_t>(snapshot.curveCount),
                          snapshot.background, snapshot.width, snapshot.height);
        case OutputFormat::png:
            return putPng(sink, snapshot.picture, snapshot.width, snapshot.height);
    }
    // Reached only by a value outside the enumeration; the result is an errno value like the
    // others.
    return EINVAL;
}

}  // namespace

std::optional<WriteFailure> replaceOutputs(const std::vector<OutputFile>& outputs,
                                           const Snapshot& snapshot) {
    std::vector<OutputSource> sources;
    std::vector<FileWrite> files;
    try {
        // Reserved in full because each FileWrite points into `sources`: growing the vector later
        // would move its elements and leave those pointers dangling. It also brings a lack of
        // memory to light before any file is touched.
        sources.reserve(outputs.size());
        files.reserve(outputs.size());
    } catch (const std::bad_alloc&) {
        return WriteFailure{outputs.front().path, ENOMEM};
    }
    for (const OutputFile& output : outputs) {
        sources.push_back({output.format, &snapshot});
        FileWrite file;
        // Borrowed, not copied, so `outputs` must stay unchanged until replaceFiles returns.
        file.path = output.path.c_str();
        file.produce = produceOutput;
        file.source = &sources.back();
        files.push_back(file);
    }
    const GroupReplacement result = replaceFiles(files.data(), files.size());
    if (result.error != 0) {
        return WriteFailure{files[result.failedFile].path, result.error};
    }
    return std::nullopt;
}

std::string failureLine(const WriteFailure& failure) {
    // The path goes through terminalSafe here, so callers print the line as it is.
    return "Error writing " + terminalSafe(failure.path) + ": " + std::strerror(failure.error);
}

bool writeOutputs(const std::vector<OutputFile>& outputs, const Snapshot& snapshot) {
    const std::optional<WriteFailure> failure = replaceOutputs(outputs, snapshot);
    if (failure.has_value()) {
        std::fprintf(stderr, "%s\n", failureLine(*failure).c_str());
    }
    return !failure.has_value();
}

}  // namespace strandel
