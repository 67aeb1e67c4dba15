/*
 * Encodes small pictures in memory as PNG or JPEG from a recipe, so that tests know exactly which
 * pixels and metadata went in. PNG samples are packed into rows by hand and passed through libpng,
 * whose output callback collects the file in a vector. JPEG rows go to libjpeg one at a time,
 * after an optional Exif segment that is also built here byte by byte. Two further functions
 * supply picture content: a gradient streamed straight to disk and a pattern of flat blocks.
 */
#include "tests/picture_files.h"

// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <cstdlib>

namespace strandel {

namespace {

// Samples per pixel as the recipe lists them. A palette picture has one, the index; the default
// covers colour with alpha.
int channelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

// Lays samples out as PNG stores them: 16-bit ones high byte first, smaller ones packed from the
// top bit of each byte down. At depth 2, samples 1, 2, 3 are shifted by 6, 4 and 2 and give the
// single byte 0x6C, with the unused low bits zero. A sample too large for its depth would spill
// into the bits of the one before it.
std::vector<unsigned char> packRow(const std::uint16_t* samples, std::size_t count, int bitDepth) {
    std::vector<unsigned char> row;
    if (bitDepth == 16) {
        for (std::size_t i = 0; i < count; ++i) {
            row.push_back(static_cast<unsigned char>(samples[i] >> 8));
            row.push_back(static_cast<unsigned char>(samples[i]));
        }
        return row;
    }
    row.assign((count * bitDepth + 7) / 8, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = i * bitDepth;
        row[bit / 8] |= static_cast<unsigned char>(samples[i] << (8 - bitDepth - bit % 8));
    }
    return row;
}

void appendBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// The bytes are already in the vector. A null callback would make libpng use its default flush,
// which takes the io pointer for a FILE.
void flushNothing(png_structp) {}

}  // namespace

std::vector<unsigned char> pngFile(const PngRecipe& recipe) {
    // Everything with a destructor exists before setjmp, which longjmp returns to.
    std::vector<png_color> palette;
    for (const PackedColor color : recipe.palette) {
        palette.push_back({static_cast<png_byte>(colorRed(color)),
                           static_cast<png_byte>(colorGreen(color)),
                           static_cast<png_byte>(colorBlue(color))});
    }
    // Counts samples, not bytes: 10 grey pixels at depth 1 are 10 samples but pack into 2 bytes.
    const std::size_t perRow =
        static_cast<std::size_t>(recipe.width) * channelsOf(recipe.colorType);
    std::vector<std::vector<unsigned char>> rows;
    for (std::int32_t y = 0; y < recipe.height; ++y) {
        rows.push_back(packRow(recipe.samples.data() + y * perRow, perRow, recipe.bitDepth));
    }
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back to here. The partial file is dropped, so the caller sees a
    // failure as an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.bitDepth, recipe.colorType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    // At most one kind of transparency is written, palette alpha first. The grey and colour values
    // go in unscaled, so they match samples with those same numbers at any bit depth.
    png_color_16 transparent{};
    if (!recipe.paletteAlpha.empty()) {
        png_set_tRNS(png, info, recipe.paletteAlpha.data(),
                     static_cast<int>(recipe.paletteAlpha.size()), nullptr);
    } else if (recipe.transparentGrey.has_value()) {
        transparent.gray = *recipe.transparentGrey;
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    } else if (recipe.transparentColor.has_value()) {
        transparent.red = static_cast<png_uint_16>(colorRed(*recipe.transparentColor));
        transparent.green = static_cast<png_uint_16>(colorGreen(*recipe.transparentColor));
        transparent.blue = static_cast<png_uint_16>(colorBlue(*recipe.transparentColor));
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    if (recipe.gamma.has_value()) {
        png_set_gAMA(png, info, *recipe.gamma);
    }
    // Writes the chunks that precede the image data, so the palette, transparency and gamma must
    // all be set by now.
    png_write_info(png, info);
    // Gives 7 passes for an interlaced picture and 1 otherwise. Each pass is handed every full
    // row, and libpng picks out the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (auto& row : rows) {
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The result is 44 bytes: a 6-byte identifier, an 8-byte header, a 2-byte entry count, two 12-byte
// entries and a 4-byte link. Offsets inside it count from the header, not from the identifier. The
// orientation is not checked, so tests can also write values outside 1 to 8.
std::vector<unsigned char> exifSegment(int orientation, bool bigEndian) {
    std::vector<unsigned char> bytes = {'E', 'x', 'i', 'f', 0, 0};
    // Appends the low `size` bytes of the value in the chosen order: 42 in two bytes is 2A 00
    // little-endian and 00 2A big-endian.
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (bigEndian ? size - 1 - i : i);
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        }
    };
    bytes.push_back(bigEndian ? 'M' : 'I');
    bytes.push_back(bigEndian ? 'M' : 'I');
    put(42, 2);
    put(8, 4);  // the first directory follows the 8-byte header
    put(2, 2);  // two entries: a resolution unit before the orientation
    // An entry is a tag, a type, a count and a 4-byte value field. A short (type 3) sits in the
    // first two bytes of that field in either byte order, so two zero bytes follow it.
    put(0x0128, 2);
    put(3, 2);
    put(1, 4);
    put(2, 2);
    put(0, 2);
    put(0x0112, 2);
    put(3, 2);
    put(1, 4);
    put(static_cast<std::uint32_t>(orientation), 2);
    put(0, 2);
    put(0, 4);  // no next directory
    return bytes;
}

std::vector<unsigned char> jpegFile(const JpegRecipe& recipe) {
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    // The handler is set before jpeg_create_compress, which can already report errors. The
    // standard one ends the process, so unlike pngFile there is no failure result.
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates the memory itself and enlarges it as needed.
    // The pointer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&compress, &buffer, &size);
    compress.image_width = static_cast<JDIMENSION>(recipe.width);
    compress.image_height = static_cast<JDIMENSION>(recipe.height);
    compress.input_components = recipe.grey ? 1 : recipe.cmyk ? 4 : 3;
    compress.in_color_space = recipe.grey ? JCS_GRAYSCALE : recipe.cmyk ? JCS_CMYK : JCS_RGB;
    // Derives its settings from the input colour space, which must be set first, and would
    // overwrite the quality, sampling and progression chosen below.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, recipe.quality, TRUE);
    // By default libjpeg halves the colour resolution both ways, which would mix the colours of
    // neighbouring 8 x 8 blocks.
    for (int c = 0; c < compress.num_components; ++c) {
        compress.comp_info[c].h_samp_factor = 1;
        compress.comp_info[c].v_samp_factor = 1;
    }
    if (recipe.progressive) {
        jpeg_simple_progression(&compress);
    }
    jpeg_start_compress(&compress, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline. It
    // adds the length field itself.
    if (recipe.orientation != 0) {
        const std::vector<unsigned char> exif =
            exifSegment(recipe.orientation, recipe.bigEndianExif);
        jpeg_write_marker(&compress, JPEG_APP0 + 1, exif.data(),
                          static_cast<unsigned int>(exif.size()));
    }
    // Room for the widest case, four channels; pixels are packed by input_components, so narrower
    // formats use only the front part.
    std::vector<unsigned char> row(static_cast<std::size_t>(recipe.width) * 4);
    while (compress.next_scanline < compress.image_height) {
        const PackedColor* source = recipe.pixels.data() + compress.next_scanline * recipe.width;
        for (std::int32_t x = 0; x < recipe.width; ++x) {
            const int channels[3] = {colorRed(source[x]), colorGreen(source[x]),
                                     colorBlue(source[x])};
            for (int c = 0; c < compress.input_components; ++c) {
                const int value = c < 3 ? channels[c] : 0;
                row[x * compress.input_components + c] =
                    static_cast<unsigned char>(recipe.cmyk ? 255 - value : value);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    // Copied after finishing, which flushes the last bytes. Destroying the compressor does not
    // release the buffer, so it is freed separately.
    std::vector<unsigned char> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&compress);
    std::free(buffer);
    return bytes;
}

// If the file cannot be opened, returns without a word and writes nothing. Sampling and quality
// stay at libjpeg's defaults, so the decoded pixels only approximate the gradients.
void writeGradientJpeg(const std::string& path, std::int32_t width, std::int32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    jpeg_stdio_dest(&compress, file);
    compress.image_width = static_cast<JDIMENSION>(width);
    compress.image_height = static_cast<JDIMENSION>(height);
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compress);
    jpeg_start_compress(&compress, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    while (compress.next_scanline < compress.image_height) {
        const std::int64_t y = compress.next_scanline;
        for (std::int32_t x = 0; x < width; ++x) {
            // Red grows to the right and green downwards, both stopping short of 255: at width 256
            // the last column gets 254. Blue repeats along the diagonals every 256 pixels.
            row[3 * x] = static_cast<unsigned char>(x * 255 / width);
            row[3 * x + 1] = static_cast<unsigned char>(y * 255 / height);
            row[3 * x + 2] = static_cast<unsigned char>((x + y) % 256);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    // The file is closed last, because finishing still writes to it and libjpeg leaves closing to
    // the caller.
    jpeg_destroy_compress(&compress);
    std::fclose(file);
}

std::vector<PackedColor> blockPicture(std::int32_t columns, std::int32_t rows) {
    const std::int32_t width = columns * 8;
    std::vector<PackedColor> pixels(static_cast<std::size_t>(width) * rows * 8);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Blocks are numbered row by row. With 3 columns the width is 24, so pixel 200 lies in row
        // 8, column 8, which is block 1 * 3 + 1 = 4 with colour (162, 156, 182). The multipliers
        // are odd, so the first 256 blocks all differ; block 256 repeats block 0.
        const auto block = static_cast<int>((i / width / 8) * columns + (i % width) / 8);
        pixels[i] =
            packColor((block * 97 + 30) % 256, (block * 53 + 200) % 256, (block * 151 + 90) % 256);
    }
    return pixels;
}

}  // namespace strandel
