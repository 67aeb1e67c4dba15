#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/temporary_name.h"

FileStepHook fileStepHook = nullptr;

namespace {

// A name taken by something else is tried again under another; this many
// collisions in a row mean someone is taking every name on purpose.
constexpr int kCreateAttempts = 16;

// Windows writes at most a 32-bit count at a time.
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;

int hookedStep(FileStep step, const char* path, std::size_t& size) {
    return fileStepHook == nullptr ? 0 : fileStepHook(step, path, size);
}

int hookedStep(FileStep step, const char* path) {
    std::size_t none = 0;
    return hookedStep(step, path, none);
}

int createTemporary(const std::string& path, std::string& temporaryPath, FileHandle& file) {
    int error = EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
        temporaryPath = temporaryPathFor(path, currentProcessId());
        error = hookedStep(FileStep::createTemporary, temporaryPath.c_str());
        if (error == 0) {
            error = createNewFile(temporaryPath, file);
        }
    }
    return error;
}

// Writes all of `data`, however the system splits it; 0 or the errno value.
int writeAll(FileHandle file, const char* temporaryPath, const char* data, std::size_t size) {
    while (size > 0) {
        std::size_t allowed = std::min(size, kLargestWrite);
        const int failure = hookedStep(FileStep::write, temporaryPath, allowed);
        std::size_t written = 0;
        const int error = writeSome(file, data, std::min(allowed, size), written);
        if (error != 0) {
            return error;
        }
        if (failure != 0) {
            return failure;
        }
        data += written;
        size -= written;
    }
    return 0;
}

// Creates, fills and flushes the temporary for one file; 0 or the errno value.
int writeTemporary(const FileWrite& file, std::string& temporaryPath) {
    FileHandle handle = -1;
    int error = createTemporary(file.path, temporaryPath, handle);
    if (error != 0) {
        temporaryPath.clear();
        return error;
    }
    error = checkDiskFile(handle);
    if (error == 0) {
        error =
            writeAll(handle, temporaryPath.c_str(), static_cast<const char*>(file.data), file.size);
    }
    if (error == 0) {
        error = hookedStep(FileStep::flushFile, temporaryPath.c_str());
    }
    if (error == 0) {
        error = flushFile(handle);
    }
    const int closed = closeFile(handle);
    return error != 0 ? error : closed;
}

// A folder cannot be replaced by a file; found before any rename, it leaves the
// whole group as it was.
int checkReplaceable(const char* path) {
    return isFolder(path) ? EISDIR : 0;
}

int renameTemporary(const std::string& temporaryPath, const char* path) {
    const int refused = hookedStep(FileStep::rename, path);
    return refused != 0 ? refused : renameOver(temporaryPath, path);
}

// Opens and locks every folder of the group, in the order of their identities so
// that two runs never wait for each other. A folder that cannot be opened goes
// without.
std::vector<LockedFolder> lockFolders(const FileWrite* files, std::size_t count) {
    std::vector<LockedFolder> folders;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string prefix = folderPrefix(files[i].path);
        LockedFolder folder;
        folder.path = prefix.empty() ? "." : prefix;
        folder.firstFile = i;
        if (!openFolder(folder)) {
            continue;
        }
        const bool seen =
            std::any_of(folders.begin(), folders.end(), [&](const LockedFolder& other) {
                return other.identity.device == folder.identity.device &&
                       other.identity.file == folder.identity.file;
            });
        if (seen) {
            releaseFolder(folder);
            continue;
        }
        folders.push_back(folder);
    }
    std::sort(folders.begin(), folders.end(), [](const LockedFolder& a, const LockedFolder& b) {
        return a.identity.device != b.identity.device ? a.identity.device < b.identity.device
                                                      : a.identity.file < b.identity.file;
    });
    for (LockedFolder& folder : folders) {
        while (!tryLockFolder(folder)) {
        }
    }
    return folders;
}

// Makes the renames durable and lets the folders go. File systems that cannot
// flush a folder say so with EINVAL.
GroupReplacement flushAndRelease(std::vector<LockedFolder>& folders) {
    GroupReplacement result;
    for (LockedFolder& folder : folders) {
        int error = 0;
        if (kFoldersNeedFlushing) {
            error = hookedStep(FileStep::flushFolder, folder.path.c_str());
            if (error == 0) {
                error = flushFolder(folder);
            }
        }
        if (error != 0 && result.error == 0) {
            result = {error, folder.firstFile};
        }
        releaseFolder(folder);
    }
    return result;
}

}  // namespace

GroupReplacement replaceFiles(const FileWrite* files, std::size_t count) {
    std::vector<std::string> temporaries(count);
    const auto removeTemporaries = [&](std::size_t from) {
        for (std::size_t i = from; i < count; ++i) {
            if (!temporaries[i].empty()) {
                removeFile(temporaries[i]);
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
            return {error, i};
        }
    }
    std::vector<LockedFolder> folders = lockFolders(files, count);
    for (std::size_t i = 0; i < count; ++i) {
        const int error = renameTemporary(temporaries[i], files[i].path);
        if (error != 0) {
            removeTemporaries(i);
            flushAndRelease(folders);
            return {error, i};
        }
    }
    return flushAndRelease(folders);
}
