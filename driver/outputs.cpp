#include "driver/outputs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/bitmap.h"
#include "files/png.h"
#include "files/svg.h"
#include "platform/replace_file.h"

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

namespace {

int writeOutput(const OutputFile& output, const Snapshot& snapshot) {
    switch (output.format) {
        case OutputFormat::bitmap: {
            const std::vector<unsigned char> bytes =
                encodeBitmap32(snapshot.picture, snapshot.width, snapshot.height);
            return replaceFile(output.path.c_str(), bytes.data(), bytes.size());
        }
        case OutputFormat::svg: {
            const std::string document =
                encodeSvg(snapshot.curves, static_cast<std::int32_t>(snapshot.curveCount),
                          snapshot.background, snapshot.width, snapshot.height);
            return replaceFile(output.path.c_str(), document.data(), document.size());
        }
        case OutputFormat::png: {
            const std::vector<unsigned char> bytes =
                encodePng(snapshot.picture, snapshot.width, snapshot.height);
            if (bytes.empty()) {
                return ENOMEM;
            }
            return replaceFile(output.path.c_str(), bytes.data(), bytes.size());
        }
    }
    return 0;
}

}  // namespace

bool writeOutputs(const std::vector<OutputFile>& outputs, const Snapshot& snapshot) {
    bool allWritten = true;
    for (const OutputFile& output : outputs) {
        const int error = writeOutput(output, snapshot);
        if (error != 0) {
            std::fprintf(stderr, "Error writing %s: %s\n", output.path.c_str(),
                         std::strerror(error));
            allWritten = false;
        }
    }
    return allWritten;
}
