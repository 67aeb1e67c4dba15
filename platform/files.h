#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace strandel {

// Takes the next `count` bytes of the file being written; 0 or the errno value
// that ends the writing.
using PutBytes = int (*)(void* file, const unsigned char* bytes, std::size_t count);

// One file to be replaced whole: by the `size` bytes at `data`, or, when `produce`
// is set, by those it hands to `put` a piece at a time, so that no file is held
// whole; `produce` returns 0 or the errno value that stopped it, and may throw
// std::bad_alloc.
struct FileWrite {
    const char* path = nullptr;
    const void* data = nullptr;
    std::size_t size = 0;
    int (*produce)(const void* source, PutBytes put, void* file) = nullptr;
    const void* source = nullptr;
};

// How a group replacement ended. `error` is 0 when every file was replaced and
// flushed; otherwise it is the errno value of the first failure and `failedFile`
// the index of the file it concerns.
struct GroupReplacement {
    int error = 0;
    std::size_t failedFile = 0;
};

// Replaces the files of a group whole, so that the files on disk always belong
// together. Each file is written to a temporary of its own in its folder, named
// "<name>.<process id>-<random>.strandel-tmp" and created exclusively, so that
// nothing already at that name (a link, a pipe, another run's file) is opened;
// it is checked to be a regular file, written and flushed to disk. Only when every
// temporary is, each is renamed over its file, with the folders locked against
// other runs' groups where the system allows, and the folders are flushed. When a
// step before the renames fails, every temporary is removed and no file changes;
// memory that runs out is such a failure, ENOMEM.
// A symbolic link at a file's path is replaced by the file, its target untouched.
GroupReplacement replaceFiles(const FileWrite* files, std::size_t count);

// A group of files that a run killed between its renames left half replaced,
// and the process it was.
struct InterruptedGroup {
    std::uint32_t processId = 0;
    std::vector<std::string> files;
};

// Finishes the renames of every group in `folder` ("" for the current one) that
// a run of this user left unfinished when it was killed, its process gone, and
// returns those groups. Each group's temporaries were complete and marked as
// such before its first rename.
std::vector<InterruptedGroup> finishInterruptedGroups(const std::string& folder);

// Finishes the renames of the group being replaced now, if there is one, for a
// stop request that ends the process at once: a replacement on another thread
// waits from then on for the end. Safe in a signal handler.
void finishRenamesUnderWay();

// Creates a file beside `path`, named as a temporary of it and only where nothing
// is, and removes it: 0 when that folder can be written, else the errno value.
int probeFolderFor(const std::string& path);

// The steps of a replacement, in the order they are taken for each file.
enum class FileStep { createTemporary, write, flushFile, rename, flushFolder };

// A test's look at each step just before it is taken: `path` is the temporary for
// the first three steps, the file for rename and the folder for flushFolder. It
// returns 0 to let the step go ahead or an errno value to fail it as the system
// would; before a write it may lower `size` to let only part of the bytes through
// before the failure. The program never sets it.
using FileStepHook = int (*)(FileStep step, const char* path, std::size_t& size);
extern FileStepHook fileStepHook;

// Identifies a file across names: the same device and file number (volume serial
// number and file index on Windows). `exists` is false when the path names nothing.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

// The identity of the file `path` names; with `followLink` false, a symbolic link
// is taken as itself rather than as the file it points to.
FileIdentity fileIdentity(const char* path, bool followLink);

}  // namespace strandel
