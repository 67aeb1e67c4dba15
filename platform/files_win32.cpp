#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/file_system.h"

namespace strandel {

namespace {

// A rename that meets a file held open elsewhere is tried this many times more.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenameRetryMilliseconds = 5;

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

HANDLE handleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

// Whether the token's user (TokenUser) or default owner (TokenOwner) is `sid`.
bool tokenNames(HANDLE token, TOKEN_INFORMATION_CLASS kind, PSID sid) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<unsigned char> information(size);
    if (size == 0 || !GetTokenInformation(token, kind, information.data(), size, &size)) {
        return false;
    }
    const PSID named = kind == TokenUser
                           ? reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid
                           : reinterpret_cast<TOKEN_OWNER*>(information.data())->Owner;
    return EqualSid(named, sid) != 0;
}

}  // namespace

// Write-through makes each rename durable before it returns: Windows has no
// separate flush of a folder.
const bool kFoldersNeedFlushing = false;

// CREATE_NEW never opens what is already there, a link included. The narrow
// calls read names in the same code page as the C library's fopen.
int createNewFile(const std::string& path, FileHandle& file) {
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return errnoFor(GetLastError());
    }
    file = reinterpret_cast<FileHandle>(handle);
    return 0;
}

int checkDiskFile(FileHandle file) {
    return GetFileType(handleOf(file)) == FILE_TYPE_DISK ? 0 : EINVAL;
}

// Windows keeps no permission bits of this kind; a read-only file is refused by the rename.
int copyPermissions(FileHandle, const char*) {
    return 0;
}

int writeSome(FileHandle file, const char* data, std::size_t size, std::size_t& written) {
    DWORD count = 0;
    if (!WriteFile(handleOf(file), data, static_cast<DWORD>(size), &count, nullptr)) {
        return errnoFor(GetLastError());
    }
    written = count;
    return 0;
}

int flushFile(FileHandle file) {
    return FlushFileBuffers(handleOf(file)) ? 0 : errnoFor(GetLastError());
}

int closeFile(FileHandle file) {
    return CloseHandle(handleOf(file)) ? 0 : errnoFor(GetLastError());
}

void removeFile(const std::string& path) {
    DeleteFileA(path.c_str());
}

bool isFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file that another program (a virus scanner, an indexer) holds open for a
// moment is tried again a few times.
int renameOver(const std::string& from, const char* to) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(from.c_str(), to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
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

// The lock is a named mutex, named after the folder's identity so that every
// name of a folder finds it.
bool openFolder(LockedFolder& folder) {
    folder.identity = fileIdentity(folder.path.c_str(), true);
    if (!folder.identity.exists) {
        return false;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Local\\strandel-folder-%llx-%llx",
                  static_cast<unsigned long long>(folder.identity.device),
                  static_cast<unsigned long long>(folder.identity.file));
    folder.handle = reinterpret_cast<FileHandle>(CreateMutexA(nullptr, FALSE, name));
    return true;
}

// An abandoned mutex (its run was killed) is owned all the same.
bool tryLockFolder(LockedFolder& folder) {
    if (folder.handle == 0) {
        return true;
    }
    const DWORD waited = WaitForSingleObject(handleOf(folder.handle), 0);
    folder.locked = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    return waited != WAIT_TIMEOUT;
}

int flushFolder(LockedFolder&) {
    return 0;
}

void releaseFolder(LockedFolder& folder) {
    if (folder.locked) {
        ReleaseMutex(handleOf(folder.handle));
    }
    if (folder.handle != 0) {
        CloseHandle(handleOf(folder.handle));
    }
    folder.handle = -1;
    folder.locked = false;
}

std::uint32_t currentProcessId() {
    return GetCurrentProcessId();
}

bool processGone(std::uint32_t id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// A file this program creates is owned by its token's default owner: the user,
// or for an elevated administrator the Administrators group.
bool ownedByThisUser(const std::string& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    HANDLE token = nullptr;
    bool owned = false;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        owned = tokenNames(token, TokenUser, owner) || tokenNames(token, TokenOwner, owner);
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return owned;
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

}  // namespace strandel
