// The picture reader's input: a file read strictly in order, in large blocks, without ever
// seeking, or bytes already in memory taken in the same blocks; and the little-endian
// numbers of the header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

class byte_reader {
  public:
    explicit byte_reader(std::FILE* file) : file_(file) {}
    // The same blocks as from a file that held these bytes, so that every reading of the
    // picture meets its bytes alike.
    explicit byte_reader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

    // The next byte, or -1 once the file has ended or cannot be read further.
    [[nodiscard]] int get() {
        if (next_ == end_ && refill() == 0) {
            return -1;
        }
        return buffer_[next_++];
    }

    // The bytes read from the file ahead of the next one, to be decoded in place.
    [[nodiscard]] std::span<const std::uint8_t> buffered() const {
        return std::span(buffer_).subspan(next_, end_ - next_);
    }

    // Takes that many of the buffered bytes as read.
    void take(std::size_t count) { next_ += count; }

    // Where the next byte lies in the buffer, and how often the buffer has been filled:
    // together they mark a place that taken_since can come back to.
    [[nodiscard]] std::size_t position() const { return next_; }
    [[nodiscard]] std::size_t fills() const { return fills_; }

    // The bytes read since `position`, which must be of the present fill.
    [[nodiscard]] std::span<const std::uint8_t> taken_since(std::size_t position) const {
        return std::span(buffer_).subspan(position, next_ - position);
    }

  private:
    [[nodiscard]] std::size_t refill();

    std::FILE* file_ = nullptr;
    std::span<const std::uint8_t> rest_;  // without a file: the bytes not yet in the buffer
    // Left unset: only the bytes that a fill has read are ever looked at, so clearing
    // 16 KiB for every picture would be work for nothing.
    std::array<std::uint8_t, 16384> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::size_t fills_ = 0;
};

// A little-endian 16-bit value (0 to 65,535), or -1 when a byte is missing.
[[nodiscard]] int pack_igetw(byte_reader& file);

// A little-endian 32-bit value taken as signed, or -1 when a byte is missing.
[[nodiscard]] std::int32_t pack_igetl(byte_reader& file);
