#include "driver/output_folders.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/terminal_safe.h"

namespace strandel {

namespace {

// The probe is a fresh temporary's name, created only where nothing is, so that
// no file of the user's and nothing planted there (a link) is ever opened.
bool folderWritable(const OutputFile& output) {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(output.path, error))) {
        std::fprintf(stderr, "Cannot write %s: it is a folder\n",
                     terminalSafe(output.path).c_str());
        return false;
    }
    const int refused = probeFolderFor(output.path);
    if (refused != 0) {
        const std::filesystem::path folder = std::filesystem::path(output.path).parent_path();
        std::fprintf(stderr, "Cannot write %s: the folder %s cannot be written (%s)\n",
                     terminalSafe(output.path).c_str(),
                     terminalSafe(folder.empty() ? "." : folder.string()).c_str(),
                     std::strerror(refused));
        return false;
    }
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

}  // namespace strandel
