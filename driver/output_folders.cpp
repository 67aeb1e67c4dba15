#include "driver/output_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// A name beside `path` that no file has yet, so that nothing of the user's is
// ever removed.
std::string unusedNameBeside(const std::string& path) {
    std::string name = path + ".check";
    std::error_code error;
    for (int n = 1; std::filesystem::exists(name, error); ++n) {
        name = path + ".check" + std::to_string(n);
    }
    return name;
}

bool folderWritable(const OutputFile& output) {
    const std::string probe = unusedNameBeside(output.path);
    std::FILE* stream = std::fopen(probe.c_str(), "wb");
    if (stream == nullptr) {
        const std::filesystem::path folder = std::filesystem::path(output.path).parent_path();
        std::fprintf(stderr, "Cannot write %s: the folder %s cannot be written (%s)\n",
                     output.path.c_str(), folder.empty() ? "." : folder.string().c_str(),
                     std::strerror(errno));
        return false;
    }
    std::fclose(stream);
    std::remove(probe.c_str());
    return true;
}

}  // namespace

bool outputFoldersWritable(const std::vector<OutputFile>& outputs) {
    bool allWritable = true;
    for (const OutputFile& output : outputs) {
        allWritable = folderWritable(output) && allWritable;
    }
    return allWritable;
}
