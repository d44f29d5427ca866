#include "pcx_picture/byte_reader.hpp"

#include <algorithm>

std::size_t byte_reader::refill() {
    next_ = 0;
    ++fills_;
    if (file_ != nullptr) {
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        return end_;
    }
    end_ = std::min(buffer_.size(), rest_.size());
    std::copy_n(rest_.begin(), end_, buffer_.begin());
    rest_ = rest_.subspan(end_);
    return end_;
}

int pack_igetw(byte_reader& file) {
    const int low = file.get();
    if (low < 0) {
        return -1;
    }
    const int high = file.get();
    if (high < 0) {
        return -1;
    }
    return low | (high << 8);
}

std::int32_t pack_igetl(byte_reader& file) {
    std::uint32_t value = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const int byte = file.get();
        if (byte < 0) {
            return -1;
        }
        // Unsigned, because a byte of 0x80 or more shifted by 24 exceeds a signed 32-bit int.
        value |= static_cast<std::uint32_t>(byte) << shift;
    }
    return static_cast<std::int32_t>(value);
}
