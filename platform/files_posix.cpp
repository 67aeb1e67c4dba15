#include <fcntl.h>
#include <sys/file.h>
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

// A folder that holds files of the group: held locked while they are renamed into
// it, so that another run's pair cannot land between the renames of this one.
struct Folder {
    std::string path;
    std::size_t firstFile = 0;  // the file a failure to flush it is reported for
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

// Opens and locks every folder of the group, in the order of their identities so
// that two runs never wait for each other. A folder that cannot be opened for
// reading, or a file system without locks, goes without.
std::vector<Folder> lockFolders(const FileWrite* files, std::size_t count) {
    std::vector<Folder> folders;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string prefix = folderPrefix(files[i].path);
        Folder folder{prefix.empty() ? "." : prefix, i};
        folder.descriptor = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat status {};
        if (folder.descriptor < 0 || fstat(folder.descriptor, &status) != 0) {
            continue;
        }
        folder.device = status.st_dev;
        folder.inode = status.st_ino;
        const bool seen = std::any_of(folders.begin(), folders.end(), [&](const Folder& other) {
            return other.device == folder.device && other.inode == folder.inode;
        });
        if (seen) {
            close(folder.descriptor);
            continue;
        }
        folders.push_back(folder);
    }
    std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
    for (const Folder& folder : folders) {
        while (flock(folder.descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    return folders;
}

// Makes the renames durable and lets the folders go. File systems that cannot
// flush a folder say so with EINVAL.
GroupReplacement flushAndUnlock(std::vector<Folder>& folders) {
    GroupReplacement result;
    for (const Folder& folder : folders) {
        int error = hookedStep(FileStep::flushFolder, folder.path.c_str());
        if (error == 0 && fsync(folder.descriptor) != 0 && errno != EINVAL && errno != ENOTSUP) {
            error = errno;
        }
        if (error != 0 && result.error == 0) {
            result = {error, folder.firstFile};
        }
        close(folder.descriptor);
    }
    return result;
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
            return {error, i};
        }
    }
    std::vector<Folder> folders = lockFolders(files, count);
    for (std::size_t i = 0; i < count; ++i) {
        const int error = renameTemporary(temporaries[i], files[i].path);
        if (error != 0) {
            removeTemporaries(i);
            flushAndUnlock(folders);
            return {error, i};
        }
    }
    return flushAndUnlock(folders);
}

FileIdentity fileIdentity(const char* path, bool followLink) {
    struct stat status {};
    if ((followLink ? stat(path, &status) : lstat(path, &status)) != 0) {
        return {};
    }
    return {true, static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino)};
}
