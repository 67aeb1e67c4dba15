// Renders an SVG at its own size with rsvg-convert and with headless Chromium and
// prints each rendering's PSNR against a target picture and against a bitmap of
// the same picture (the program's out.bmp or out.png), beside the bitmap's own
// PSNR against the target: how far the SVG falls short of the bitmap.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/picture_quality.h"
#include "files/picture.h"

namespace strandel {

namespace {

// Pixels lie row after row without padding, the pixel at (x, y) at index y * width + x.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<PackedColor> pixels;
};

// A file that cannot be opened gives no bytes, just as an empty one does, so a caller learns of it
// only when decoding fails.
std::vector<unsigned char> fileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (std::FILE* stream = std::fopen(path.c_str(), "rb")) {
        unsigned char chunk[65536];
        std::size_t count;
        // Only the bytes just read are appended: a file of 150000 bytes arrives as 65536, 65536
        // and 18928, and the next read of 0 ends the loop.
        while ((count = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + count);
        }
        std::fclose(stream);
    }
    return bytes;
}

// The program's out.bmp has 32 bits per pixel, which the target reader refuses.
bool readBitmap32(const std::vector<unsigned char>& bytes, Picture& picture) {
    // Joins four little-endian bytes, so 00 02 00 00 gives 512. The top byte is made unsigned
    // before its shift because a set high bit would not fit an int. Bounds are not checked here,
    // so the size test below has to come before the first call.
    const auto field = [&](std::size_t at) {
        return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                         static_cast<unsigned>(bytes[at + 3]) << 24);
    };
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[28] != 32) {
        return false;
    }
    picture.width = field(18);
    picture.height = field(22);
    const std::size_t offset = static_cast<std::size_t>(field(10));
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    // The sides are tested first, so a count computed from a negative side is never used. A 2 x 3
    // picture at offset 54 needs 54 + 4 * 6 = 78 bytes.
    if (picture.width <= 0 || picture.height <= 0 || bytes.size() < offset + 4 * count) {
        return false;
    }
    picture.pixels.resize(count);
    for (std::int32_t row = 0; row < picture.height; ++row) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const unsigned char* bgra =
                &bytes[offset + 4 * (static_cast<std::size_t>(row) * picture.width + x)];
            // The file's rows run from the bottom up: with a height of 3, file row 0 lands in
            // picture row 2. Four-byte pixels need no row padding, and the fourth byte is dropped.
            picture.pixels[static_cast<std::size_t>(picture.height - 1 - row) * picture.width + x] =
                packColor(bgra[2], bgra[1], bgra[0]);
        }
    }
    return true;
}

bool readPicture(const std::string& path, Picture& picture) {
    const std::vector<unsigned char> bytes = fileBytes(path);
    DecodedPicture decoded = decodePicture(bytes.data(), bytes.size(), {INT32_MAX, INT32_MAX});
    // The general decoder goes first and readBitmap32 takes over only on this one answer; it
    // parses the same bytes again from the start.
    if (decoded.problem == PictureProblem::bitmap32Bit) {
        return readBitmap32(bytes, picture);
    }
    if (decoded.problem != PictureProblem::none) {
        return false;
    }
    picture.width = decoded.image.width;
    picture.height = decoded.image.height;
    picture.pixels = std::move(decoded.image.pixels);
    return true;
}

// Makes one shell word of a path for std::system. Nothing is special inside single quotes except
// the quote itself, which closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// Both pictures must have the same size, since only a's is passed on; main compares the sizes
// before each call.
double psnr(const Picture& a, const Picture& b) {
    return peakSignalToNoise(a.pixels.data(), b.pixels.data(), a.width, a.height);
}

}  // namespace

}  // namespace strandel

int main(int argc, char** argv) {
    using namespace strandel;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <svg> <target picture> [<bitmap of the same picture>]\n",
                     argv[0]);
        return 2;
    }
    const std::string svg = std::filesystem::absolute(argv[1]).string();
    Picture target;
    if (!readPicture(argv[2], target)) {
        std::fprintf(stderr, "cannot read the target %s\n", argv[2]);
        return 1;
    }
    Picture bitmap;
    if (argc == 4 && (!readPicture(argv[3], bitmap) || bitmap.width != target.width ||
                      bitmap.height != target.height)) {
        std::fprintf(stderr, "cannot read %s at the target's size\n", argv[3]);
        return 1;
    }
    // std::rand is not seeded here and repeats its value from run to run, so the process id is
    // what tells two simultaneous runs apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("strandel-svg-agreement-" + std::to_string(std::rand()) + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string size = std::to_string(target.width) + "," + std::to_string(target.height);
    const struct {
        const char* name;
        std::string command;
    } renderers[] = {
        {"rsvg-convert",
         "rsvg-convert -o " + quoted((folder / "rsvg.png").string()) + " " + quoted(svg)},
        {"chromium",
         "chromium --headless --disable-gpu --no-sandbox --hide-scrollbars "
         "--force-device-scale-factor=1 --window-size=" +
             size + " --screenshot=" + quoted((folder / "chromium.png").string()) + " " +
             quoted("file://" + svg) + " >/dev/null 2>&1"},
    };
    // Parallel to renderers: entry i must be the file that command i writes.
    const char* files[] = {"rsvg.png", "chromium.png"};
    if (argc == 4) {
        std::printf("%-13s against the target %6.2f dB\n", "bitmap", psnr(target, bitmap));
    }
    int status = 0;
    for (int i = 0; i < 2; ++i) {
        Picture rendered;
        // The order matters: the file is read only after its command succeeded, and its size is
        // known only after the reading.
        if (std::system(renderers[i].command.c_str()) != 0 ||
            !readPicture((folder / files[i]).string(), rendered) ||
            rendered.width != target.width || rendered.height != target.height) {
            std::printf("%-13s did not render it at %dx%d\n", renderers[i].name, target.width,
                        target.height);
            // One failed renderer makes the exit status 1, but the other is still measured.
            status = 1;
            continue;
        }
        std::printf("%-13s against the target %6.2f dB", renderers[i].name, psnr(target, rendered));
        if (argc == 4) {
            std::printf(", against the bitmap %6.2f dB", psnr(bitmap, rendered));
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(folder);
    return status;
}
