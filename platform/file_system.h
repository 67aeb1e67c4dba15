#pragma once

// The system calls that replacing a group of files is made of, one
// implementation per system; replace_files.cpp takes them in their order.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace strandel {

using FileHandle = std::intptr_t;

// Creates `path` for writing only when nothing has that name yet, a link
// included, so that nothing already there is ever opened; 0 or the errno value
// (EEXIST when the name is taken).
int createNewFile(const std::string& path, FileHandle& file);

// 0 when the file is a regular file on disk, EINVAL when it is anything else
// (a device, a pipe).
int checkDiskFile(FileHandle file);

// Gives the new file the permissions of the one at `path` that it is to replace,
// when there is one; 0 or the errno value.
int copyPermissions(FileHandle file, const char* path);

// Writes up to `size` bytes; 0 or the errno value, with `written` set.
int writeSome(FileHandle file, const char* data, std::size_t size, std::size_t& written);

// Flushes the file's data to disk; 0 or the errno value.
int flushFile(FileHandle file);

int closeFile(FileHandle file);
void removeFile(const std::string& path);
bool isFolder(const char* path);

// Renames `from` over `to`, replacing what is there (a link itself, not its
// target); 0 or the errno value.
int renameOver(const std::string& from, const char* to);

// A folder that files of a group are renamed into, locked against other runs'
// groups while they are.
struct LockedFolder {
    std::string path;
    std::size_t firstFile = 0;  // the file a failure to flush it is reported for
    FileIdentity identity;
    FileHandle handle = -1;  // the open folder on POSIX systems, its lock on Windows
    bool locked = false;
};

// Opens the folder and learns its identity; false when it cannot be opened.
bool openFolder(LockedFolder& folder);

// Takes the folder's lock unless another program holds it: false only then. A
// folder whose file system has no locks goes without.
bool tryLockFolder(LockedFolder& folder);

// Makes the renames into the folder durable; 0 or the errno value.
int flushFolder(LockedFolder& folder);

// Lets the lock go and closes the folder.
void releaseFolder(LockedFolder& folder);

// False where each rename is durable once made, as with Windows' write-through.
extern const bool kFoldersNeedFlushing;

std::uint32_t currentProcessId();

// Whether the process `id` has ended; one that cannot be told about counts as running.
bool processGone(std::uint32_t id);

// Whether the file at `path` belongs to the user this program runs as.
bool ownedByThisUser(const std::string& path);

}  // namespace strandel
