/*
 * Runs a caller's writer on a stream for `path` plus ".tmp", and renames that file over `path`
 * only once writing and closing have succeeded.
 */
#include "files/output_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace {

std::FILE* openWithFopen(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

bool reportFailure(const char* path, int error) {
    std::fprintf(stderr, "Error writing %s: %s\n", path, std::strerror(error));
    return false;
}

}  // namespace

OpenOutputStream openOutputStream = openWithFopen;

bool replaceFile(const char* path, const char* mode, const std::function<void(std::FILE*)>& write) {
    const std::string temporaryPath = std::string(path) + ".tmp";
    std::FILE* stream = openOutputStream(temporaryPath.c_str(), mode);
    if (stream == nullptr) {
        return reportFailure(path, errno);
    }
    // Clears any older error, so a failed write that sets no errno is reported as EIO.
    errno = 0;
    write(stream);
    bool failed = std::ferror(stream) != 0;
    int error = errno;
    // Closing flushes buffered bytes, so a full disk may show only here; an earlier failure keeps
    // its own errno.
    if (std::fclose(stream) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (failed) {
        std::remove(temporaryPath.c_str());
        return reportFailure(path, error != 0 ? error : EIO);
    }
    if (!renameOver(temporaryPath.c_str(), path)) {
        // Saved first because remove may change errno.
        error = errno;
        std::remove(temporaryPath.c_str());
        return reportFailure(path, error);
    }
    return true;
}
