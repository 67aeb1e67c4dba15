#include <windows.h>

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

// A rename that meets a file held open elsewhere is tried this many times more.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenameRetryMilliseconds = 5;

// WriteFile takes at most a 32-bit count at a time.
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;

int errnoFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

int hookedStep(FileStep step, const char* path, std::size_t& size) {
    return fileStepHook == nullptr ? 0 : fileStepHook(step, path, size);
}

int hookedStep(FileStep step, const char* path) {
    std::size_t none = 0;
    return hookedStep(step, path, none);
}

// CREATE_NEW never opens what is already there, a link included. The narrow
// calls read names in the same code page as the C library's fopen.
HANDLE createTemporary(const std::string& path, std::string& temporaryPath, int& error) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        temporaryPath = temporaryPathFor(path, GetCurrentProcessId());
        error = hookedStep(FileStep::createTemporary, temporaryPath.c_str());
        if (error != 0) {
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE file = CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        error = errnoFor(GetLastError());
        if (error != EEXIST) {
            return INVALID_HANDLE_VALUE;
        }
    }
    return INVALID_HANDLE_VALUE;
}

int writeAll(HANDLE file, const char* temporaryPath, const char* data, std::size_t size) {
    while (size > 0) {
        std::size_t allowed = std::min(size, kLargestWrite);
        const int failure = hookedStep(FileStep::write, temporaryPath, allowed);
        DWORD written = 0;
        if (!WriteFile(file, data, static_cast<DWORD>(std::min(allowed, size)), &written,
                       nullptr)) {
            return errnoFor(GetLastError());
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
    int error = 0;
    const HANDLE handle = createTemporary(file.path, temporaryPath, error);
    if (handle == INVALID_HANDLE_VALUE) {
        temporaryPath.clear();
        return error;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        error = EINVAL;
    }
    if (error == 0) {
        error =
            writeAll(handle, temporaryPath.c_str(), static_cast<const char*>(file.data), file.size);
    }
    if (error == 0) {
        error = hookedStep(FileStep::flushFile, temporaryPath.c_str());
    }
    if (error == 0 && !FlushFileBuffers(handle)) {
        error = errnoFor(GetLastError());
    }
    if (!CloseHandle(handle) && error == 0) {
        error = errnoFor(GetLastError());
    }
    return error;
}

// A folder cannot be replaced by a file; found before any rename, it leaves the
// whole group as it was.
int checkReplaceable(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    return 0;
}

// Write-through makes the rename durable before it returns: Windows has no
// separate flush of a folder. A file that another program (a virus scanner, an
// indexer) holds open for a moment is tried again a few times.
int renameTemporary(const std::string& temporaryPath, const char* path) {
    const int refused = hookedStep(FileStep::rename, path);
    if (refused != 0) {
        return refused;
    }
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(temporaryPath.c_str(), path,
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return 0;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            attempt == kRenameAttempts) {
            return errnoFor(error);
        }
        Sleep(kRenameRetryMilliseconds);
    }
}

// Held while a group is renamed into its folders, so that the groups of other
// runs wait: their pairs never interleave, nor do their renames meet over one file.
// Named after the folder's identity, so that every name of a folder finds it.
struct FolderLock {
    FileIdentity folder;
    HANDLE mutex = nullptr;
};

std::vector<FolderLock> lockFolders(const FileWrite* files, std::size_t count) {
    std::vector<FolderLock> locks;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string prefix = folderPrefix(files[i].path);
        const FileIdentity folder = fileIdentity(prefix.empty() ? "." : prefix.c_str(), true);
        const bool seen = std::any_of(locks.begin(), locks.end(), [&](const FolderLock& lock) {
            return lock.folder.device == folder.device && lock.folder.file == folder.file;
        });
        if (folder.exists && !seen) {
            locks.push_back({folder});
        }
    }
    // Always taken in the same order, so that two runs never wait for each other.
    std::sort(locks.begin(), locks.end(), [](const FolderLock& a, const FolderLock& b) {
        return a.folder.device != b.folder.device ? a.folder.device < b.folder.device
                                                  : a.folder.file < b.folder.file;
    });
    for (FolderLock& lock : locks) {
        char name[64];
        std::snprintf(name, sizeof name, "Local\\strandel-folder-%llx-%llx",
                      static_cast<unsigned long long>(lock.folder.device),
                      static_cast<unsigned long long>(lock.folder.file));
        lock.mutex = CreateMutexA(nullptr, FALSE, name);
        if (lock.mutex != nullptr) {
            // An abandoned mutex (its run was killed) is owned all the same.
            WaitForSingleObject(lock.mutex, INFINITE);
        }
    }
    return locks;
}

void unlockFolders(const std::vector<FolderLock>& locks) {
    for (const FolderLock& lock : locks) {
        if (lock.mutex != nullptr) {
            ReleaseMutex(lock.mutex);
            CloseHandle(lock.mutex);
        }
    }
}

}  // namespace

GroupReplacement replaceFiles(const FileWrite* files, std::size_t count) {
    std::vector<std::string> temporaries(count);
    const auto removeTemporaries = [&](std::size_t from) {
        for (std::size_t i = from; i < count; ++i) {
            if (!temporaries[i].empty()) {
                DeleteFileA(temporaries[i].c_str());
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
    const std::vector<FolderLock> locks = lockFolders(files, count);
    for (std::size_t i = 0; i < count; ++i) {
        const int error = renameTemporary(temporaries[i], files[i].path);
        if (error != 0) {
            unlockFolders(locks);
            removeTemporaries(i);
            return {error, i};
        }
    }
    unlockFolders(locks);
    return {};
}

FileIdentity fileIdentity(const char* path, bool followLink) {
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (!known) {
        return {};
    }
    return {
        true, information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}
