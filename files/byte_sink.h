#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace strandel {

// Where an encoder puts a file's bytes, a piece at a time, so that no file needs
// to be held whole. `put` returns 0, or an errno value that ends the encoding,
// which then returns it.
struct ByteSink {
    int (*put)(void* target, const unsigned char* bytes, std::size_t count) = nullptr;
    void* target = nullptr;
};

// Sinks that append to `bytes`; ENOMEM when it cannot grow.
ByteSink appendingTo(std::vector<unsigned char>& bytes);
ByteSink appendingTo(std::string& text);

// Gathers small pieces into blocks before they go to the sink.
class SinkBuffer {
  public:
    explicit SinkBuffer(const ByteSink& sink) : sink_(sink) {}
    SinkBuffer(const SinkBuffer&) = delete;
    SinkBuffer& operator=(const SinkBuffer&) = delete;

    // 0 or the sink's errno value, after which nothing more is put.
    int put(const unsigned char* bytes, std::size_t count);
    int put(const char* text, std::size_t count);
    // Puts what is gathered; 0 or the sink's errno value.
    int flush();

  private:
    ByteSink sink_;
    unsigned char block_[1 << 16];
    std::size_t used_ = 0;
    int error_ = 0;
};

}  // namespace strandel
