// Feeds arbitrary bytes to the PCX reader and holds it to the plain model: the same
// outcome, the same message, the same pixels, and no byte of the picture touched by a
// refused header.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/all_paths.hpp"
#include "pcx_picture/byte_reader.hpp"
#include "pcx_picture/fast/decoder.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "picture_geometry/picture_geometry.hpp"
#include "tests/model/pcx_decoder.hpp"

namespace {

struct file_closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Standard output is an unbuffered stream over this memory, so that the reader's messages
// can be compared without a system call per input. The longest message is a tenth of it;
// a longer text would be cut here and so never equal the one expected.
std::array<char, 512> printed{};

void capture_standard_output() {
    std::FILE* memory = fmemopen(printed.data(), printed.size(), "w");
    check(memory != nullptr && std::setvbuf(memory, nullptr, _IONBF, 0) == 0);
    // The C library here keeps standard output in a variable that may be set.
    stdout = memory;
}

// What was printed since the last call.
std::string_view take_output() {
    const long length = std::ftell(stdout);
    check(length >= 0);
    std::rewind(stdout);
    return {printed.data(), static_cast<std::size_t>(length)};
}

// A picture that already holds a previous one: every byte different from its neighbours.
// Made once; each input starts from a copy.
const std::vector<std::uint8_t>& previous_picture() {
    static const std::vector<std::uint8_t> picture = [] {
        std::vector<std::uint8_t> bytes(raw_picture_size);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
        }
        return bytes;
    }();
    return picture;
}

// Opens the input as a file, read only (fmemopen wants a buffer it could write to); none
// for an empty input, which fmemopen may not open.
std::unique_ptr<std::FILE, file_closer> open_input(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<std::FILE, file_closer> file(
        bytes.empty() ? nullptr
                      : fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    check(file || bytes.empty());
    return file;
}

// Set from FUZZ_ALL_PATHS (fuzz/all_paths.hpp).
bool all_paths = false;

using image_decoder = int (*)(byte_reader&, int, std::span<std::uint8_t>);

// The image data of a file whose header passed, decoded again by another of the reader's
// decoders from the place read_pcx_values starts it at, so that its buffer is refilled at
// the same bytes: 0 exactly for a file the reader loads, and then the same pixels.
void check_decoder(image_decoder decode, std::span<const std::uint8_t> bytes, bool loaded,
                   const std::vector<std::uint8_t>& expected) {
    const auto file = open_input(bytes);
    byte_reader in(file.get());
    for (std::size_t i = 0; i < model::pcx_header_bytes; ++i) {
        static_cast<void>(in.get());
    }
    const int bytes_per_line =
        bytes[model::bytes_per_line_at] | (bytes[model::bytes_per_line_at + 1] << 8);
    static std::vector<std::uint8_t> picture(raw_picture_size);
    picture = previous_picture();
    const bool whole = decode(in, bytes_per_line, picture) == 0;
    check(whole == loaded);
    check(picture.back() == previous_picture().back());
    if (whole) {
        check(picture == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    capture_standard_output();
    all_paths = every_path_wanted();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer hands every input over in a heap block of exactly its length, so a read
    // past its end is caught as it is.
    const std::span<const std::uint8_t> bytes(data, size);
    const auto file = open_input(bytes);

    const std::vector<std::uint8_t>& before = previous_picture();
    static std::vector<std::uint8_t> picture(raw_picture_size);
    static std::vector<std::uint8_t> expected(raw_picture_size);
    // Assignments of equal sizes: one copy of the bytes each, no allocation.
    picture = before;
    expected = before;
    // An empty input stands for an empty file.
    const int result = file ? read_pcxfile(file.get(), picture) : -2;
    const std::string_view printed_text = take_output();

    const model::outcome outcome = model::load(bytes, expected);
    if (result == -2) {
        check(outcome == model::outcome::bad_depth);
        return 0;
    }
    check(result == (outcome == model::outcome::loaded ? 0 : 1));
    constexpr std::string_view failed = "Failed!\n";
    check(outcome == model::outcome::loaded
              ? printed_text.empty()
              : printed_text.starts_with(failed) &&
                    printed_text.substr(failed.size()) == model::reason(outcome));
    // The byte behind the pixels is never touched.
    check(picture.back() == before.back());
    const bool loaded = outcome == model::outcome::loaded;
    if (loaded || model::refused_in_header(outcome)) {
        check(picture == expected);
    }
    // With FUZZ_ALL_PATHS set, the decoders the reader does not take here too: the one
    // for processors without AVX-512BW, the one for processors without SSE2, a word at a
    // time, and the plain one, which a build without the fast paths takes.
    if (all_paths && !model::refused_in_header(outcome) && size >= model::pcx_header_bytes) {
        check_decoder(fast::decode_image_portable, bytes, loaded, expected);
        check_decoder(fast::decode_image_words, bytes, loaded, expected);
        check_decoder(decode_image, bytes, loaded, expected);
    }
    return 0;
}
