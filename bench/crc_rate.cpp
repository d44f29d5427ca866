// The rate of the programs' CRC-32 beside zlib's, on two buffers of an image's size as a
// comparison sums them: `crc_rate SIZE` prints the median of many passes of each.
//
//   crc_rate SIZE   CRC-32 of two buffers of SIZE bytes (sums_of, header and data joined),
//                   then zlib's crc32 of the same bytes, each timed many times

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <zlib.h>

#include "patch_format/checksum.hpp"

namespace {

constexpr int passes = 201;

// The median time of one pass of `work` in seconds.
double median_seconds(const std::function<std::uint32_t()>& work) {
    std::vector<double> times;
    std::uint32_t seen = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        seen ^= work();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + passes / 2, times.end());
    // Keeps the work from being optimised away.
    if (seen == 0x12345678U) {
        std::puts("");
    }
    return times[passes / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: crc_rate SIZE\n");
        return 1;
    }
    const auto size = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    std::vector<std::uint8_t> first(size);
    std::vector<std::uint8_t> second(size);
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245U + 12345U;
        first[i] = static_cast<std::uint8_t>(state >> 16);
        second[i] = static_cast<std::uint8_t>(state >> 8);
    }
    const double ours =
        median_seconds([&] { return sums_of(first).whole ^ sums_of(second).whole; });
    const double zlib = median_seconds([&] {
        return static_cast<std::uint32_t>(crc32_z(0, first.data(), size) ^
                                          crc32_z(0, second.data(), size));
    });
    const double bytes = 2.0 * static_cast<double>(size);
    std::printf(
        "CRC-32 of two images of %zu bytes: %.3f ms, %.1f GB/s (zlib's crc32 %.3f ms, "
        "%.1f GB/s)\n",
        size, ours * 1e3, bytes / ours / 1e9, zlib * 1e3, bytes / zlib / 1e9);
    return 0;
}
