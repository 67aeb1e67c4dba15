/*
 * Replaces a file by writing a sibling temporary and renaming it over the target, removing the
 * temporary if a later step fails.
 */
#include "platform/replace_file.h"

#include <cerrno>
#include <string>

#include "platform/files.h"

namespace {

std::FILE* openWithFopen(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

}  // namespace

OpenOutputStream openOutputStream = openWithFopen;

int replaceFile(const char* path, const void* data, std::size_t size) {
    const std::string temporaryPath = std::string(path) + ".tmp";
    std::FILE* stream = openOutputStream(temporaryPath.c_str(), "wb");
    if (stream == nullptr) {
        return errno;
    }
    // Cleared so that an older error is not reported as this write's.
    errno = 0;
    std::fwrite(data, 1, size, stream);
    bool failed = std::ferror(stream) != 0;
    int error = errno;
    // Buffered bytes may reach the disk only here, so closing can fail after a clean write; an
    // earlier error is kept.
    if (std::fclose(stream) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (failed) {
        std::remove(temporaryPath.c_str());
        return error != 0 ? error : EIO;
    }
    if (!renameOver(temporaryPath.c_str(), path)) {
        error = errno;
        std::remove(temporaryPath.c_str());
        return error;
    }
    return 0;
}
