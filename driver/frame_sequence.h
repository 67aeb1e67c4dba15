#pragma once

#include <cstdint>

#include "driver/frames.h"
#include "driver/outputs.h"

namespace strandel {

// The numbered pictures of --frames as a run writes them: in turn, without a gap.
// A frame that cannot be written (a full disk) is tried again at most once a
// second, with the picture of that moment, and the frames after it wait for it.
struct FrameSequence {
    FramePattern pattern;
    std::int32_t every = 0;
    std::int64_t next = 0;  // the number of the next frame to write
    bool failing = false;   // frame `next` failed, and that was said
    double lastTryAt = 0;   // seconds into the run
};

// Whether writeFramesUpTo would try to write a frame now.
bool frameTryDue(const FrameSequence& frames, std::int64_t last, double now, bool lastChance);

// Writes the frames up to number `last` not written yet, `now` seconds into the
// run and after `iteration` iterations; a failing frame only when its second has
// passed or `lastChance` says the run ends. The first failure of a frame and its
// late success are said on standard error. False while a frame is missing.
bool writeFramesUpTo(FrameSequence& frames, std::int64_t last, const Snapshot& snapshot, double now,
                     std::int64_t iteration, bool lastChance);

}  // namespace strandel
