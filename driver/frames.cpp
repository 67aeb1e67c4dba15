/*
 * Turns a --frames text into its parts and back into file names, and works out which frame belongs
 * to which iteration. parseFramePattern splits the text around its one number, and frameFileName
 * joins the parts again with the number padded. frameMayBeNamed goes the other way: it cuts the
 * number out of a path and accepts it only if frameFileName would write the same digits.
 * existingFrameFiles puts that question to each entry of the frames' folder.
 */
#include "driver/frames.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace strandel {

namespace {

constexpr int kWidestNumber = 20;

bool endsWith(const std::string& text, const char* ending) {
    const std::string tail(ending);
    if (text.size() < tail.size()) {
        return false;
    }
    // Only the text is folded to lower case, so `ending` must be given in lower case.
    return std::equal(
        tail.begin(), tail.end(), text.end() - static_cast<long>(tail.size()),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::optional<OutputFormat> formatOf(const std::string& name) {
    if (endsWith(name, ".bmp")) {
        return OutputFormat::bitmap;
    }
    if (endsWith(name, ".svg")) {
        return OutputFormat::svg;
    }
    if (endsWith(name, ".png")) {
        return OutputFormat::png;
    }
    return std::nullopt;
}

// The absolute, tidied spelling of `path`, folded to one case where the system
// does not tell cases apart.
std::string spellingOf(const std::string& path) {
    std::error_code error;
    std::string spelling = std::filesystem::absolute(path, error).lexically_normal().string();
#if defined(_WIN32)
    for (char& c : spelling) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
#endif
    return spelling;
}

std::optional<FramePattern> refuse(std::string& problem, const std::string& text,
                                   const char* reason) {
    problem = "--frames " + text + ": " + reason;
    return std::nullopt;
}

}  // namespace

std::optional<FramePattern> parseFramePattern(const std::string& text, std::string& problem) {
    FramePattern pattern;
    bool numberSeen = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string& piece = numberSeen ? pattern.after : pattern.before;
        if (text[at] != '%') {
            piece += text[at];
            continue;
        }
        // A percent sign at the very end leaves `at` equal to the size, which the bounds checks
        // below turn into a refusal.
        ++at;
        if (at < text.size() && text[at] == '%') {
            piece += '%';
            continue;
        }
        if (numberSeen) {
            return refuse(problem, text, "needs exactly one %d (write %% for a percent sign)");
        }
        // Only the first 0 is the flag: %05d gives zero padding and width 5, %5d gives width 5
        // padded with spaces.
        pattern.zeroPadded = at < text.size() && text[at] == '0';
        at += pattern.zeroPadded ? 1 : 0;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            // Held at one above the widest, so that a long row of digits cannot overflow and is
            // still refused: 999 goes 9, 21, 21.
            pattern.width = std::min(pattern.width * 10 + (text[at] - '0'), kWidestNumber + 1);
        }
        if (at == text.size() || text[at] != 'd' || pattern.width > kWidestNumber) {
            return refuse(problem, text,
                          "the number is written %d, with an optional width such as %05d");
        }
        numberSeen = true;
    }
    if (!numberSeen) {
        return refuse(problem, text, "needs exactly one %d for the frame number");
    }
    // Looks at the text after the number alone, so a pattern such as a.png%d is refused.
    const std::optional<OutputFormat> format = formatOf(pattern.after);
    if (!format.has_value()) {
        return refuse(problem, text, "the name must end in .bmp, .svg or .png");
    }
    pattern.format = *format;
    return pattern;
}

std::string frameFileName(const FramePattern& pattern, std::int64_t number) {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < pattern.width) {
        // With width 5, 42 becomes 00042 or three spaces and 42. A number longer than the width is
        // kept whole.
        digits.insert(0, static_cast<std::size_t>(pattern.width) - digits.size(),
                      pattern.zeroPadded ? '0' : ' ');
    }
    return pattern.before + digits + pattern.after;
}

std::int64_t lastFrameDue(std::int64_t iteration, std::int32_t every) {
    // Rounds down: at one frame per 100, iteration 250 gives 2. `every` must not be zero.
    return iteration / every;
}

std::int64_t frameNumber(std::int64_t iteration, std::int32_t every) {
    // Rounds up: at one frame per 100, 250 gives 3, 200 gives 2 and 0 gives 0.
    return (iteration + every - 1) / every;
}

bool frameMayBeNamed(const FramePattern& pattern, const std::string& path) {
    // A character no name holds stands for the number while the name is tidied.
    const std::string spelled = spellingOf(pattern.before + '\x01' + pattern.after);
    const std::size_t number = spelled.find('\x01');
    const std::string before = spelled.substr(0, number);
    const std::string after = spelled.substr(number + 1);
    const std::string candidate = spellingOf(path);
    // The candidate must be strictly longer than both parts together, so that they cannot overlap
    // and at least one character is left for the number.
    if (candidate.size() <= before.size() + after.size() || candidate.rfind(before, 0) != 0 ||
        candidate.compare(candidate.size() - after.size(), after.size(), after) != 0) {
        return false;
    }
    const std::string digits =
        candidate.substr(before.size(), candidate.size() - before.size() - after.size());
    const std::size_t first = digits.find_first_not_of(' ');
    // Any number of 18 digits fits in 64 bits, so std::stoll below cannot go out of range.
    constexpr std::size_t kLongestNumber = 18;
    if (first == std::string::npos || digits.size() - first > kLongestNumber ||
        digits.find_first_not_of("0123456789", first) != std::string::npos) {
        return false;
    }
    // The number as the pattern writes it: the same digits, padded alike.
    FramePattern numberOnly = pattern;
    numberOnly.before.clear();
    numberOnly.after.clear();
    // With %05d this accepts 00042 but neither 42 nor 000042, names that no frame would get.
    return frameFileName(numberOnly, std::stoll(digits.substr(first))) == digits;
}

std::vector<std::string> existingFrameFiles(const FramePattern& pattern) {
    const std::filesystem::path folder =
        std::filesystem::path(frameFileName(pattern, 0)).parent_path();
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        if (frameMayBeNamed(pattern, entry.path().string())) {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

}  // namespace strandel
