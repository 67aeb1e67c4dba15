/*
 * Checks the two halves of showing a photo upright: reading the orientation number from an Exif
 * segment, and rearranging the stored pixels by that number. The Exif tests build a well-formed
 * segment with exifSegment and then damage it one field or one length at a time. Whatever cannot
 * be read must give 1, the orientation that leaves the picture as stored.
 */
#include <gtest/gtest.h>


#include "files/orientation.h"
#include "tests/picture_files.h"

namespace strandel {

namespace {

TEST(TurnUpright, EachOrientationShowsTheStoredPictureAsTheCameraSaw) {
    // Stored 3 x 2:  1 2 3
    //                4 5 6
    std::vector<PackedColor> stored = {1, 2, 3, 4, 5, 6};
    struct Case {
        int orientation;
        std::int32_t width;
        std::vector<PackedColor> shown;
    };
    // Orientations 5 to 8 swap the sides, so the 3 x 2 picture comes out 2 wide and 3 high. With
    // 6, a quarter turn clockwise, the left column read upwards (4, 1) becomes the top row.
    const Case cases[] = {
        {1, 3, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 2, 1, 6, 5, 4}}, {3, 3, {6, 5, 4, 3, 2, 1}},
        {4, 3, {4, 5, 6, 1, 2, 3}}, {5, 2, {1, 4, 2, 5, 3, 6}}, {6, 2, {4, 1, 5, 2, 6, 3}},
        {7, 2, {6, 3, 5, 2, 4, 1}}, {8, 2, {3, 6, 2, 5, 1, 4}},
    };
    for (const Case& c : cases) {
        const Image shown = turnUpright({3, 2, stored.data()}, c.orientation);
        EXPECT_EQ(shown.width, c.width) << c.orientation;
        EXPECT_EQ(shown.height, 6 / c.width) << c.orientation;
        EXPECT_EQ(shown.pixels, c.shown) << c.orientation;
    }
}

TEST(ExifOrientation, ReadsTheTagInEitherByteOrder) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const bool bigEndian : {false, true}) {
            const std::vector<unsigned char> segment = exifSegment(orientation, bigEndian);
            EXPECT_EQ(exifOrientation(segment.data(), segment.size()), orientation);
        }
    }
}

TEST(ExifOrientation, AnythingUnreadableMeansUpright) {
    const std::vector<unsigned char> good = exifSegment(6, false);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"other APP1 segment", {'h', 't', 't', 'p', ':', '/', '/'}},
        {"value 0", exifSegment(0, false)},
        {"value 9", exifSegment(9, true)},
    };
    std::vector<unsigned char> wrongOrder = good;
    wrongOrder[6] = 'X';
    cases.push_back({"unknown byte order", wrongOrder});
    std::vector<unsigned char> wrongMagic = good;
    wrongMagic[8] = 43;
    cases.push_back({"not 42", wrongMagic});
    // Byte 13 is the highest byte of the little-endian offset at bytes 10 to 13, which turns 8
    // into 0x7F000008.
    std::vector<unsigned char> farDirectory = good;
    farDirectory[13] = 0x7F;  // the first directory's offset, far past the end
    cases.push_back({"directory past the end", farDirectory});
    // The index skips the identifier (6), the header (8), the entry count (2), the first entry
    // (12) and the orientation's tag (2), landing on the low byte of its type at 30.
    std::vector<unsigned char> longType = good;
    longType[6 + 8 + 2 + 12 + 2] = 4;  // the orientation entry as a 32-bit value
    cases.push_back({"not a short", longType});
    // Cut anywhere before the orientation entry ends; only the link to a next
    // directory, the last 4 bytes, may be missing.
    for (std::size_t size = 0; size < good.size() - 4; ++size) {
        // The segment has 44 bytes, so the cuts run from 0 to 39. At 39 the value itself is still
        // there, but its 12-byte entry lacks the last padding byte.
        cases.push_back({"cut", std::vector<unsigned char>(good.begin(), good.begin() + size)});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(exifOrientation(c.bytes.data(), c.bytes.size()), 1)
            << c.name << ", " << c.bytes.size() << " bytes";
    }
}

}  // namespace

}  // namespace strandel
