/*
 * Writes numbered frames in turn and keeps the run going when one fails. The state between calls
 * is in FrameSequence: `next` moves on only after a successful write, while `failing` and
 * `lastTryAt` space out the retries.
 */
#include "driver/frame_sequence.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/terminal_safe.h"

namespace strandel {

namespace {

constexpr double kSecondsBetweenTries = 1;

}  // namespace

bool frameTryDue(const FrameSequence& frames, std::int64_t last, double now, bool lastChance) {
    return frames.next <= last &&
           (!frames.failing || lastChance || now - frames.lastTryAt >= kSecondsBetweenTries);
}

bool writeFramesUpTo(FrameSequence& frames, std::int64_t last, const Snapshot& snapshot, double now,
                     std::int64_t iteration, bool lastChance) {
    if (!frameTryDue(frames, last, now, lastChance)) {
        // Nothing was tried: true when no frame is owed, false while a failing one waits.
        return frames.next > last;
    }
    // Frames that had to wait all get the present picture: with `next` 3 and `last` 5, three files
    // show the same snapshot.
    for (; frames.next <= last; ++frames.next) {
        const OutputFile file{frameFileName(frames.pattern, frames.next), frames.pattern.format};
        frames.lastTryAt = now;
        const std::optional<WriteFailure> failure = replaceOutputs({file}, snapshot);
        if (failure.has_value()) {
            if (!frames.failing) {
                std::fprintf(stderr,
                             "%s; trying again every second, the later frames waiting for it\n",
                             failureLine(*failure).c_str());
            }
            frames.failing = true;
            return false;
        }
        if (frames.failing) {
            std::fprintf(stderr, "Wrote %s after all, at iteration %" PRId64 "\n",
                         terminalSafe(file.path).c_str(), iteration);
            frames.failing = false;
        }
    }
    return true;
}

}  // namespace strandel
