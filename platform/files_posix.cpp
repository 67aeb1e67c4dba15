/*
 * Carries out the file and folder steps of a group replacement with plain POSIX calls, a
 * FileHandle being a file descriptor. Calls that can fail for a reason the caller needs hand back
 * the errno value at once, before a later call can overwrite it. A folder goes through open, lock,
 * flush and release in that order, and the one descriptor kept in its handle serves all four.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"

namespace strandel {

// A rename changes only the folder's entries, which can still be lost in a power cut until the
// folder itself is synced.
const bool kFoldersNeedFlushing = true;

// O_EXCL never opens what is already there, O_NOFOLLOW keeps a link planted
// between the two from being followed.
int createNewFile(const std::string& path, FileHandle& file) {
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return errno;
    }
    file = descriptor;
    return 0;
}

int checkDiskFile(FileHandle file) {
    struct stat status {};
    // Asks the open descriptor, not the path, so the answer holds for the very file that will be
    // written.
    if (fstat(static_cast<int>(file), &status) != 0) {
        return errno;
    }
    return S_ISREG(status.st_mode) ? 0 : EINVAL;
}

// Only the permission bits: the new file is this user's, whoever owned the old one.
int copyPermissions(FileHandle file, const char* path) {
    struct stat status {};
    if (lstat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
        return 0;
    }
    // The mask drops set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755. Unlike the
    // mode given to open, this one is not cut by the umask.
    return fchmod(static_cast<int>(file), status.st_mode & 0777) == 0 ? 0 : errno;
}

int writeSome(FileHandle file, const char* data, std::size_t size, std::size_t& written) {
    for (;;) {
        const ssize_t count = write(static_cast<int>(file), data, size);
        // A short write counts as success, so the caller has to continue from data + written.
        if (count >= 0) {
            written = static_cast<std::size_t>(count);
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

int flushFile(FileHandle file) {
    return fsync(static_cast<int>(file)) == 0 ? 0 : errno;
}

int closeFile(FileHandle file) {
    return close(static_cast<int>(file)) == 0 ? 0 : errno;
}

void removeFile(const std::string& path) {
    unlink(path.c_str());
}

bool isFolder(const char* path) {
    struct stat status {};
    return lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

int renameOver(const std::string& from, const char* to) {
    return rename(from.c_str(), to) == 0 ? 0 : errno;
}

bool openFolder(LockedFolder& folder) {
    const int descriptor = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    // On failure the folder keeps its handle of -1, and a descriptor already opened is closed
    // here.
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        if (descriptor >= 0) {
            close(descriptor);
        }
        return false;
    }
    folder.handle = descriptor;
    folder.identity = {true, static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino)};
    return true;
}

bool tryLockFolder(LockedFolder& folder) {
    for (;;) {
        if (flock(static_cast<int>(folder.handle), LOCK_EX | LOCK_NB) == 0) {
            folder.locked = true;
            return true;
        }
        if (errno != EINTR) {
            // Only a lock held elsewhere gives false; any other error gives true with locked still
            // false.
            return errno != EWOULDBLOCK;
        }
    }
}

// File systems that cannot flush a folder say so with EINVAL.
int flushFolder(LockedFolder& folder) {
    if (fsync(static_cast<int>(folder.handle)) != 0 && errno != EINVAL && errno != ENOTSUP) {
        return errno;
    }
    return 0;
}

void releaseFolder(LockedFolder& folder) {
    // Closing the descriptor also drops the flock, so no separate unlock is needed.
    close(static_cast<int>(folder.handle));
    folder.handle = -1;
    folder.locked = false;
}

std::uint32_t currentProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

bool processGone(std::uint32_t id) {
    // Signal 0 delivers nothing and only tests for the process. EPERM means it exists under
    // another user, so it counts as running.
    return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

bool ownedByThisUser(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && status.st_uid == geteuid();
}

FileIdentity fileIdentity(const char* path, bool followLink) {
    struct stat status {};
    if ((followLink ? stat(path, &status) : lstat(path, &status)) != 0) {
        return {};
    }
    return {true, static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace strandel
