#include "files/picture.h"

#include "files/bitmap.h"
#include "files/jpeg.h"
#include "files/png.h"

PictureFormat pictureFormatOf(const unsigned char* bytes, std::size_t size) {
    if (hasPngSignature(bytes, size)) {
        return PictureFormat::png;
    }
    if (hasJpegSignature(bytes, size)) {
        return PictureFormat::jpeg;
    }
    return PictureFormat::bmp;
}

DecodedPicture decodePicture(const unsigned char* bytes, std::size_t size,
                             const PictureLimits& limits) {
    switch (pictureFormatOf(bytes, size)) {
        case PictureFormat::png:
            return decodePng(bytes, size, limits);
        case PictureFormat::jpeg:
            return decodeJpeg(bytes, size, limits);
        case PictureFormat::bmp:
            break;
    }
    DecodedPicture bitmap = decodeBitmap24(bytes, size, limits);
    // A 24-bit BMP is read whatever its first two bytes say; a file that fails
    // without them was most likely never a BMP.
    const bool signedAsBitmap = size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    if (bitmap.problem != PictureProblem::none && bitmap.problem != PictureProblem::empty &&
        !signedAsBitmap) {
        bitmap.problem = PictureProblem::unknownFormat;
    }
    return bitmap;
}
