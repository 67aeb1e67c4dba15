#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

namespace strandel {

// Where a decoder takes a file's bytes from: an open stream, read only as far as
// the decoder asks, so that a file far longer than its picture (a device that
// never ends, a huge sparse file) costs no more than the picture; or bytes that
// are in memory already.
struct ByteSource {
    std::FILE* stream = nullptr;           // read from here when set
    const unsigned char* bytes = nullptr;  // else from here
    std::size_t size = 0;
    std::size_t at = 0;
    // Bytes read ahead to tell the format; they are taken again first.
    std::vector<unsigned char> ahead;
    std::size_t aheadTaken = 0;
    int error = 0;  // the errno value of a read from the stream that failed
};

ByteSource memorySource(const unsigned char* bytes, std::size_t size);
ByteSource streamSource(std::FILE* stream);

// Copies up to `count` bytes to `out` and returns how many there were: fewer at
// the end of the file or after a failed read.
std::size_t takeBytes(ByteSource& source, unsigned char* out, std::size_t count);

// The first `count` bytes not yet taken (fewer at the end of the file, more when
// more were looked at before), without taking them.
const std::vector<unsigned char>& peekBytes(ByteSource& source, std::size_t count);

}  // namespace strandel
