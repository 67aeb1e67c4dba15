/*
 * Makes up names for temporaries in the folder of a given path. The path is cut after its last
 * separator, the bare name is shortened, and a tail of process id and random digits goes on the
 * end.
 */
#include "platform/temporary_name.h"

#include <cstdio>
#include <random>

namespace strandel {

namespace {

#if defined(_WIN32)
// The colon splits "C:a.png" into "C:" and "a.png", so the drive stays in the folder part.
constexpr const char* kSeparators = "/\\:";
#else
constexpr const char* kSeparators = "/";
#endif

// Keeps the temporary's name within the 255 bytes most file systems allow.
constexpr std::size_t kLongestNamePart = 128;

}  // namespace

std::string folderPrefix(const std::string& path) {
    const std::size_t separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string temporaryPathFor(const std::string& path, std::uint32_t processId) {
    static std::random_device randomness;
    const std::string folder = folderPrefix(path);
    const std::string name = path.substr(folder.size(), kLongestNamePart);
    char tail[64];
    // At most 41 characters and the terminator, so `tail` always holds it.
    std::snprintf(tail, sizeof tail, ".%u-%08x%08x.strandel-tmp", static_cast<unsigned>(processId),
                  static_cast<unsigned>(randomness()), static_cast<unsigned>(randomness()));
    return folder + name + tail;
}

}  // namespace strandel
