#include "files/picture.h"

#include "files/bitmap.h"
#include "files/jpeg.h"
#include "files/png.h"

namespace strandel {

PictureFormat pictureFormatOf(const unsigned char* bytes, std::size_t size) {
    if (hasPngSignature(bytes, size)) {
        return PictureFormat::png;
    }
    if (hasJpegSignature(bytes, size)) {
        return PictureFormat::jpeg;
    }
    return PictureFormat::bmp;
}

DecodedPicture decodePicture(ByteSource& source, const PictureLimits& limits) {
    // Eight bytes tell a PNG's signature, the longest of the three.
    const std::vector<unsigned char>& first = peekBytes(source, 8);
    const PictureFormat format = pictureFormatOf(first.data(), first.size());
    // A 24-bit BMP is read whatever its first two bytes say; a file that fails
    // without them was most likely never a BMP.
    const bool signedAsBitmap = first.size() >= 2 && first[0] == 'B' && first[1] == 'M';
    switch (format) {
        case PictureFormat::png:
            return decodePng(source, limits);
        case PictureFormat::jpeg:
            return decodeJpeg(source, limits);
        case PictureFormat::bmp:
            break;
    }
    DecodedPicture bitmap = decodeBitmap24(source, limits);
    if (bitmap.problem != PictureProblem::none && bitmap.problem != PictureProblem::empty &&
        !signedAsBitmap) {
        bitmap.problem = PictureProblem::unknownFormat;
    }
    return bitmap;
}

DecodedPicture decodePicture(const unsigned char* bytes, std::size_t size,
                             const PictureLimits& limits) {
    ByteSource source = memorySource(bytes, size);
    return decodePicture(source, limits);
}

}  // namespace strandel
