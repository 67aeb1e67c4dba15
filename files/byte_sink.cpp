/*
 * Provides sinks that append to a container, and a buffer that gathers small pieces into blocks
 * for a slower sink. Errors travel as errno values, and SinkBuffer keeps the first one it meets.
 */
#include "files/byte_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace strandel {

namespace {

// Memory that runs out is said like any other failure: encoders may be C code,
// which an exception must not cross.
template <typename Container>
int append(void* target, const unsigned char* bytes, std::size_t count) {
    auto& container = *static_cast<Container*>(target);
    try {
        container.insert(container.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    return 0;
}

}  // namespace

// The sink holds a pointer to the container, which must outlive it.
ByteSink appendingTo(std::vector<unsigned char>& bytes) {
    return {append<std::vector<unsigned char>>, &bytes};
}

ByteSink appendingTo(std::string& text) {
    return {append<std::string>, &text};
}

int SinkBuffer::put(const unsigned char* bytes, std::size_t count) {
    while (error_ == 0 && count > 0) {
        // A full block waits here until more bytes arrive, so callers must finish with flush() to
        // deliver the rest. The `continue` tests the error again before copying.
        if (used_ == sizeof block_) {
            flush();
            continue;
        }
        const std::size_t taken = std::min(count, sizeof block_ - used_);
        std::memcpy(block_ + used_, bytes, taken);
        used_ += taken;
        bytes += taken;
        count -= taken;
    }
    return error_;
}

int SinkBuffer::put(const char* text, std::size_t count) {
    return put(reinterpret_cast<const unsigned char*>(text), count);
}

int SinkBuffer::flush() {
    if (error_ == 0 && used_ > 0) {
        error_ = sink_.put(sink_.target, block_, used_);
    }
    // Emptied after a failure too; those bytes are not retried.
    used_ = 0;
    return error_;
}

}  // namespace strandel
