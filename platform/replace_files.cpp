#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/temporary_name.h"
#include "platform/terminal_safe.h"

namespace strandel {

FileStepHook fileStepHook = nullptr;

namespace {

// A name taken by something else is tried again under another; this many
// collisions in a row mean someone is taking every name on purpose.
constexpr int kCreateAttempts = 16;

// Windows writes at most a 32-bit count at a time.
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;

// Another program that holds a folder's lock (a stuck run, another user's) is
// waited for a few seconds at most, one after a stop request; then the files are
// replaced without the lock.
constexpr auto kLockNotice = std::chrono::seconds(1);
constexpr auto kLongestLockWait = std::chrono::seconds(5);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

// A group whose temporaries are all complete is marked by a file beside its first
// temporary, named like it with this ending, that lists each temporary and the
// file it replaces (absolute paths, each ended by a zero byte). A run killed
// between the renames leaves the marker, and the next one finishes the renames.
constexpr const char* kTemporaryEnding = ".strandel-tmp";
constexpr const char* kMarkerEnding = ".strandel-pair";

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

// A temporary being filled by a file's producer.
struct TemporaryBeingWritten {
    FileHandle handle;
    const char* path;
};

int putIntoTemporary(void* file, const unsigned char* bytes, std::size_t count) {
    const auto& temporary = *static_cast<const TemporaryBeingWritten*>(file);
    return writeAll(temporary.handle, temporary.path, reinterpret_cast<const char*>(bytes), count);
}

// The bytes of a file that has a producer; 0 or the errno value, ENOMEM when the
// producer ran out of memory.
int produceInto(FileHandle handle, const char* temporaryPath, const FileWrite& file) {
    TemporaryBeingWritten temporary{handle, temporaryPath};
    try {
        return file.produce(file.source, putIntoTemporary, &temporary);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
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
        error = copyPermissions(handle, file.path);
    }
    if (error == 0) {
        error = file.produce != nullptr ? produceInto(handle, temporaryPath.c_str(), file)
                                        : writeAll(handle, temporaryPath.c_str(),
                                                   static_cast<const char*>(file.data), file.size);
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

void waitForLock(LockedFolder& folder) {
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    while (!tryLockFolder(folder)) {
        const auto waited = std::chrono::steady_clock::now() - start;
        const bool stopping = pendingStopRequest() != StopRequest::none;
        if (waited >= (stopping ? kLockNotice : kLongestLockWait)) {
            std::fprintf(stderr, "Replacing the files in %s without its lock\n",
                         terminalSafe(folder.path).c_str());
            return;
        }
        if (!told && waited >= kLockNotice) {
            std::fprintf(stderr, "Waiting for the folder %s: another program holds its lock\n",
                         terminalSafe(folder.path).c_str());
            told = true;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
}

// Opens and locks every folder of the group into `folders`, in the order of their
// identities so that two runs never wait for each other. A folder that cannot be
// opened goes without.
void lockFolders(const FileWrite* files, std::size_t count, std::vector<LockedFolder>& folders) {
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
        waitForLock(folder);
    }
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

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

std::string markerPathFor(const std::string& temporaryPath) {
    return temporaryPath.substr(0, temporaryPath.size() - std::string(kTemporaryEnding).size()) +
           kMarkerEnding;
}

// Writes and flushes the marker, and flushes the folder it is in; 0 or the errno value.
int writeMarker(const std::string& path, const std::vector<std::string>& temporaries,
                const FileWrite* files, LockedFolder* folder) {
    std::string list;
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
        list += absolutePath(temporaries[i]) + '\0' + absolutePath(files[i].path) + '\0';
    }
    FileHandle handle = -1;
    int error = createNewFile(path, handle);
    if (error != 0) {
        return error;
    }
    // Written past the steps a test watches: the marker is the replacement's own.
    for (std::size_t at = 0; error == 0 && at < list.size();) {
        std::size_t written = 0;
        error = writeSome(handle, list.data() + at, list.size() - at, written);
        at += written;
    }
    if (error == 0) {
        error = flushFile(handle);
    }
    const int closed = closeFile(handle);
    error = error != 0 ? error : closed;
    if (error == 0 && folder != nullptr && kFoldersNeedFlushing) {
        error = flushFolder(*folder);
    }
    return error;
}

// The renames of the group being replaced, for a second stop request to finish
// before the process ends. Each replacement publishes its own while its renames
// are under way.
struct RenamesUnderWay {
    std::vector<std::string> temporaries;
    std::vector<std::string> files;
    std::string marker;
    std::atomic<std::size_t> done{0};
};
std::atomic<RenamesUnderWay*> renamesUnderWay{nullptr};
// Set by a stop request before it reads the renames, which it then finishes and
// ends the process: from then on no replacement lets go of its renames.
std::atomic<bool> finishingRenames{false};

void publishRenames(RenamesUnderWay& renames, const std::vector<std::string>& temporaries,
                    const FileWrite* files, std::size_t count, const std::string& marker) {
    renames.temporaries = temporaries;
    for (std::size_t i = 0; i < count; ++i) {
        renames.files.emplace_back(files[i].path);
    }
    renames.marker = marker;
    renamesUnderWay.store(&renames);
}

// Withdraws the renames before they go. A stop request that may have read them
// first is finishing them and about to end the process, which this thread then
// waits for.
void withdrawRenames(RenamesUnderWay& renames) {
    RenamesUnderWay* published = &renames;
    renamesUnderWay.compare_exchange_strong(published, nullptr);
    while (finishingRenames.load()) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// The process id in a marker's name, "<name>.<process id>-<random>.strandel-pair";
// 0 when there is none.
std::uint32_t processIdOf(const std::string& markerName) {
    const std::string stem =
        markerName.substr(0, markerName.size() - std::string(kMarkerEnding).size());
    const std::size_t dot = stem.find_last_of('.');
    const std::size_t dash = stem.find_last_of('-');
    if (dot == std::string::npos || dash == std::string::npos || dash < dot + 2) {
        return 0;
    }
    return static_cast<std::uint32_t>(
        std::strtoul(stem.substr(dot + 1, dash - dot - 1).c_str(), nullptr, 10));
}

}  // namespace

void finishRenamesUnderWay() {
    finishingRenames.store(true);
    RenamesUnderWay* renames = renamesUnderWay.load();
    if (renames == nullptr || renames->done.load() >= renames->temporaries.size()) {
        return;
    }
    for (std::size_t i = renames->done.load(); i < renames->temporaries.size(); ++i) {
        renameOver(renames->temporaries[i], renames->files[i].c_str());
    }
    if (!renames->marker.empty()) {
        removeFile(renames->marker);
    }
}

std::vector<InterruptedGroup> finishInterruptedGroups(const std::string& folder) {
    std::vector<InterruptedGroup> groups;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        const std::string name = entry.path().filename().string();
        const std::size_t ending = std::string(kMarkerEnding).size();
        if (name.size() <= ending ||
            name.compare(name.size() - ending, ending, kMarkerEnding) != 0) {
            continue;
        }
        const std::string marker = entry.path().string();
        const std::uint32_t processId = processIdOf(name);
        if (processId == 0 || !processGone(processId) || !ownedByThisUser(marker)) {
            continue;
        }
        std::string list;
        {
            // Closed before the marker is removed, which Windows refuses for an open file.
            std::ifstream in(marker, std::ios::binary);
            list.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::vector<std::string> paths;
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = list.find('\0', at);
            if (end == std::string::npos) {
                break;
            }
            paths.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        InterruptedGroup group{processId, {}};
        std::vector<FileWrite> files;
        for (std::size_t i = 0; i + 1 < paths.size(); i += 2) {
            group.files.push_back(paths[i + 1]);
        }
        for (const std::string& file : group.files) {
            files.push_back({file.c_str(), nullptr, 0});
        }
        std::vector<LockedFolder> folders;
        lockFolders(files.data(), files.size(), folders);
        for (std::size_t i = 0; i + 1 < paths.size(); i += 2) {
            // A temporary that is gone was renamed before the run was killed.
            if (ownedByThisUser(paths[i])) {
                renameOver(paths[i], paths[i + 1].c_str());
            }
        }
        flushAndRelease(folders);
        removeFile(marker);
        groups.push_back(group);
    }
    return groups;
}

int probeFolderFor(const std::string& path) {
    int error = EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
        const std::string probe = temporaryPathFor(path, currentProcessId());
        FileHandle handle = -1;
        error = createNewFile(probe, handle);
        if (error == 0) {
            closeFile(handle);
            removeFile(probe);
        }
    }
    return error;
}

namespace {

// What a replacement has made so far, for it to take back.
struct GroupUnderWay {
    std::vector<std::string> temporaries;
    std::vector<LockedFolder> folders;
    std::string marker;
};

void removeTemporaries(GroupUnderWay& group, std::size_t from) {
    for (std::size_t i = from; i < group.temporaries.size(); ++i) {
        if (!group.temporaries[i].empty()) {
            removeFile(group.temporaries[i]);
        }
    }
}

void removeMarker(const GroupUnderWay& group) {
    if (!group.marker.empty()) {
        removeFile(group.marker);
    }
}

GroupReplacement replaceGroup(GroupUnderWay& group, const FileWrite* files, std::size_t count) {
    group.temporaries.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        int error = writeTemporary(files[i], group.temporaries[i]);
        if (error == 0) {
            error = checkReplaceable(files[i].path);
        }
        if (error != 0) {
            removeTemporaries(group, 0);
            return {error, i};
        }
    }
    lockFolders(files, count, group.folders);
    // One file is replaced by one rename: only a group needs its marker.
    if (count > 1) {
        group.marker = markerPathFor(group.temporaries[0]);
        const auto first =
            std::find_if(group.folders.begin(), group.folders.end(),
                         [](const LockedFolder& folder) { return folder.firstFile == 0; });
        const int error = writeMarker(group.marker, group.temporaries, files,
                                      first != group.folders.end() ? &*first : nullptr);
        if (error != 0) {
            removeMarker(group);
            removeTemporaries(group, 0);
            flushAndRelease(group.folders);
            return {error, 0};
        }
    }
    RenamesUnderWay renames;
    publishRenames(renames, group.temporaries, files, count, group.marker);
    // Nothing is allocated from here on.
    for (std::size_t i = 0; i < count; ++i) {
        const int error = renameTemporary(group.temporaries[i], files[i].path);
        if (error != 0) {
            withdrawRenames(renames);
            removeTemporaries(group, i);
            flushAndRelease(group.folders);
            removeMarker(group);
            return {error, i};
        }
        renames.done.store(i + 1);
    }
    withdrawRenames(renames);
    const GroupReplacement result = flushAndRelease(group.folders);
    removeMarker(group);
    return result;
}

}  // namespace

GroupReplacement replaceFiles(const FileWrite* files, std::size_t count) {
    GroupUnderWay group;
    try {
        return replaceGroup(group, files, count);
    } catch (const std::bad_alloc&) {
        // Memory runs out only before the first rename: the group is given up whole.
        removeMarker(group);
        removeTemporaries(group, 0);
        for (LockedFolder& folder : group.folders) {
            releaseFolder(folder);
        }
        return {ENOMEM, 0};
    }
}

}  // namespace strandel
