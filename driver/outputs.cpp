#include "driver/outputs.h"

#include "files/bitmap.h"
#include "files/svg.h"

bool writeOutputs(const PackedColor* picture, std::int32_t width, std::int32_t height,
                  const Drawing& drawing) {
    const bool bitmapWritten = writeBitmap32(picture, width, height);
    const bool svgWritten = writeSvg(drawing.acceptedCurves.data(),
                                     static_cast<std::int32_t>(drawing.acceptedCurves.size()),
                                     drawing.background, width, height);
    return bitmapWritten && svgWritten;
}
