/*
 * Reads bytes from a stream or from memory through one interface, with a look-ahead buffer in
 * front. peekBytes fills that buffer and takeBytes drains it before reading on, so peeked bytes
 * are delivered once and in order.
 */
#include "files/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace strandel {

namespace {

std::size_t readUnderlying(ByteSource& source, unsigned char* out, std::size_t count) {
    if (source.stream == nullptr) {
        const std::size_t taken = std::min(count, source.size - source.at);
        if (taken > 0) {
            std::memcpy(out, source.bytes + source.at, taken);
        }
        source.at += taken;
        return taken;
    }
    const std::size_t got = std::fread(out, 1, count, source.stream);
    // A short count alone may just be the end of the file; ferror tells a failure apart, and the
    // first error is kept.
    if (got < count && source.error == 0 && std::ferror(source.stream) != 0) {
        source.error = errno != 0 ? errno : EIO;
    }
    return got;
}

}  // namespace

ByteSource memorySource(const unsigned char* bytes, std::size_t size) {
    ByteSource source;
    source.bytes = bytes;
    source.size = size;
    return source;
}

ByteSource streamSource(std::FILE* stream) {
    ByteSource source;
    source.stream = stream;
    return source;
}

std::size_t takeBytes(ByteSource& source, unsigned char* out, std::size_t count) {
    const std::size_t fromAhead = std::min(count, source.ahead.size() - source.aheadTaken);
    if (fromAhead > 0) {
        std::memcpy(out, source.ahead.data() + source.aheadTaken, fromAhead);
        source.aheadTaken += fromAhead;
    }
    // After a peek of 8, taking 20 copies 8 from the buffer and reads 12 more.
    return fromAhead + readUnderlying(source, out + fromAhead, count - fromAhead);
}

const std::vector<unsigned char>& peekBytes(ByteSource& source, std::size_t count) {
    source.ahead.erase(source.ahead.begin(),
                       source.ahead.begin() + static_cast<long>(source.aheadTaken));
    source.aheadTaken = 0;
    const std::size_t had = source.ahead.size();
    if (had < count) {
        source.ahead.resize(count);
        // Grown to make room, then cut to what arrived: with 5 bytes left and 8 wanted, a read of
        // 2 leaves 7.
        source.ahead.resize(had + readUnderlying(source, source.ahead.data() + had, count - had));
    }
    return source.ahead;
}

}  // namespace strandel
