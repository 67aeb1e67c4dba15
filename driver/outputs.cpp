#include "driver/outputs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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
        if (file.exists && file.device == target.device && file.file == target.file) {
            return &output;
        }
    }
    return nullptr;
}

namespace {

std::vector<unsigned char> encodeOutput(const OutputFile& output, const Snapshot& snapshot) {
    switch (output.format) {
        case OutputFormat::bitmap:
            return encodeBitmap32(snapshot.picture, snapshot.width, snapshot.height);
        case OutputFormat::svg: {
            const std::string document =
                encodeSvg(snapshot.curves, static_cast<std::int32_t>(snapshot.curveCount),
                          snapshot.background, snapshot.width, snapshot.height);
            return {document.begin(), document.end()};
        }
        case OutputFormat::png:
            return encodePng(snapshot.picture, snapshot.width, snapshot.height);
    }
    return {};
}

}  // namespace

std::optional<WriteFailure> replaceOutputs(const std::vector<OutputFile>& outputs,
                                           const Snapshot& snapshot) {
    std::vector<std::vector<unsigned char>> contents;
    std::vector<FileWrite> files;
    contents.reserve(outputs.size());
    for (const OutputFile& output : outputs) {
        contents.push_back(encodeOutput(output, snapshot));
        // Every format has a header, so only an encoder that ran out of memory gives nothing.
        if (contents.back().empty()) {
            return WriteFailure{output.path, ENOMEM};
        }
        files.push_back({output.path.c_str(), contents.back().data(), contents.back().size()});
    }
    const GroupReplacement result = replaceFiles(files.data(), files.size());
    if (result.error != 0) {
        return WriteFailure{files[result.failedFile].path, result.error};
    }
    return std::nullopt;
}

std::string failureLine(const WriteFailure& failure) {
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
