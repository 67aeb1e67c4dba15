#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/temporary_name.h"

FileStepHook fileStepHook = nullptr;

namespace {

// A name taken by something else is tried again under another; this many
// collisions in a row mean someone is taking every name on purpose.
constexpr int kCreateAttempts = 16;

int hookedStep(FileStep step, const char* path, std::size_t& size) {
    return fileStepHook == nullptr ? 0 : fileStepHook(step, path, size);
}

int hookedStep(FileStep step, const char* path) {
    std::size_t none = 0;
    return hookedStep(step, path, none);
}

// O_EXCL never opens what is already there, O_NOFOLLOW keeps a link planted
// between the two from being followed.
int createTemporary(const std::string& path, std::string& temporaryPath) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        temporaryPath = temporaryPathFor(path, static_cast<std::uint32_t>(getpid()));
        const int refused = hookedStep(FileStep::createTemporary, temporaryPath.c_str());
        if (refused != 0) {
            errno = refused;
            return -1;
        }
        const int descriptor =
            open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1;
}

// Writes all of `data`, however the system splits it; 0 or the errno value.
int writeAll(int descriptor, const char* temporaryPath, const char* data, std::size_t size) {
    while (size > 0) {
        std::size_t allowed = size;
        const int failure = hookedStep(FileStep::write, temporaryPath, allowed);
        const ssize_t written = write(descriptor, data, allowed < size ? allowed : size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        if (failure != 0) {
            return failure;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Creates, fills and flushes the temporary for one file; 0 or the errno value.
int writeTemporary(const FileWrite& file, std::string& temporaryPath) {
    const int descriptor = createTemporary(file.path, temporaryPath);
    if (descriptor < 0) {
        temporaryPath.clear();
        return errno;
    }
    struct stat status {};
    int error = 0;
    if (fstat(descriptor, &status) != 0) {
        error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        error = EINVAL;
    }
    if (error == 0) {
        error = writeAll(descriptor, temporaryPath.c_str(), static_cast<const char*>(file.data),
                         file.size);
    }
    if (error == 0) {
        error = hookedStep(FileStep::flushFile, temporaryPath.c_str());
    }
    if (error == 0 && fsync(descriptor) != 0) {
        error = errno;
    }
    if (close(descriptor) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// A folder cannot be replaced by a file; found before any rename, it leaves the
// whole group as it was.
int checkReplaceable(const char* path) {
    struct stat status {};
    if (lstat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    return 0;
}

int renameTemporary(const std::string& temporaryPath, const char* path) {
    const int refused = hookedStep(FileStep::rename, path);
    if (refused != 0) {
        return refused;
    }
    return rename(temporaryPath.c_str(), path) == 0 ? 0 : errno;
}

// Makes the renames durable. File systems that cannot flush a folder say so with
// EINVAL; a folder that cannot be opened for reading cannot be flushed either.
int flushFolder(const std::string& prefix) {
    const std::string folder = prefix.empty() ? "." : prefix;
    const int refused = hookedStep(FileStep::flushFolder, folder.c_str());
    if (refused != 0) {
        return refused;
    }
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return 0;
    }
    int error = fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
    close(descriptor);
    return error;
}

}  // namespace

GroupReplacement replaceFiles(const FileWrite* files, std::size_t count) {
    std::vector<std::string> temporaries(count);
    const auto removeTemporaries = [&](std::size_t from) {
        for (std::size_t i = from; i < count; ++i) {
            if (!temporaries[i].empty()) {
                unlink(temporaries[i].c_str());
            }
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        int error = writeTemporary(files[i], temporaries[i]);
        if (error == 0) {
            error = checkReplaceable(files[i].path);
        }
        if (error != 0) {
            removeTemporaries(0);
            return {error, i, false};
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const int error = renameTemporary(temporaries[i], files[i].path);
        if (error != 0) {
            removeTemporaries(i);
            return {error, i, false};
        }
    }
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string folder = folderPrefix(files[i].path);
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) {
            continue;
        }
        folders.push_back(folder);
        const int error = flushFolder(folder);
        if (error != 0) {
            return {error, i, true};
        }
    }
    return {};
}

FileIdentity fileIdentity(const char* path, bool followLink) {
    struct stat status {};
    if ((followLink ? stat(path, &status) : lstat(path, &status)) != 0) {
        return {};
    }
    return {true, static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino)};
}
