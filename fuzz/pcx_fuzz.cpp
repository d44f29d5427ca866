// Feeds arbitrary bytes to the PCX reader and holds it to the plain model: the same
// outcome, the same message, the same pixels, and no byte of the picture touched by a
// refused header.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"
#include "tests/model/pcx_decoder.hpp"

namespace {

struct file_closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// The read end of a pipe that stands in for standard output, so that the reader's
// messages can be compared.
int captured_output = -1;

void capture_standard_output() {
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) {
        std::abort();
    }
    close(ends[1]);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    captured_output = ends[0];
}

std::string take_output() {
    std::fflush(stdout);
    std::string text;
    std::array<char, 256> chunk{};
    for (ssize_t got = 0; (got = read(captured_output, chunk.data(), chunk.size())) > 0;) {
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return text;
}

// A picture that already holds a previous one: every byte different from its neighbours.
std::vector<std::uint8_t> previous_picture() {
    std::vector<std::uint8_t> picture(raw_picture_size);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    }
    return picture;
}

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    capture_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's length, so that a read past its end is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    const std::unique_ptr<std::FILE, file_closer> file(
        fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb"));
    if (!file && !bytes.empty()) {
        std::abort();
    }
    const std::vector<std::uint8_t> before = previous_picture();
    std::vector<std::uint8_t> picture = before;
    // An empty input stands for an empty file, which fmemopen may not open.
    const int result = file ? read_pcxfile(file.get(), picture) : -2;
    const std::string printed = take_output();

    std::vector<std::uint8_t> expected = before;
    const model::outcome outcome = model::load(bytes, expected);
    if (result == -2) {
        check(outcome == model::outcome::bad_depth);
        return 0;
    }
    check(result == (outcome == model::outcome::loaded ? 0 : 1));
    check(printed == (outcome == model::outcome::loaded
                          ? std::string()
                          : "Failed!\n" + std::string(model::reason(outcome))));
    // The byte behind the pixels is never touched.
    check(picture.back() == before.back());
    if (outcome == model::outcome::loaded || model::refused_in_header(outcome)) {
        check(std::equal(picture.begin(), picture.end(), expected.begin(), expected.end()));
    }
    return 0;
}
