// The file work of the two programs and nothing else, as the floor that their run times
// are measured against. It links the same file module, so it shares their start-up cost.
//
//   floor grab ROM SIZE...  reads ROM in one block, then writes the files "1.PCX",
//                           "2.PCX", ... of the given sizes, each in one block
//   floor put ROM COUNT     reads ROM in one block, replaces "BACKUP.NES" durably, reads
//                           "1.PCX" to "COUNT.PCX" whole, then replaces ROM durably
//   floor read FILE...      reads each file in one block: comparing two images
//   floor write FILE... OUT SIZE
//                           reads each file in one block, then replaces OUT durably with
//                           SIZE bytes: making a patch, or applying one
//   floor idle              does nothing: the start-up cost alone

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "floor: %s\n", what.c_str());
    return 1;
}

std::optional<std::vector<std::uint8_t>> read_rom(const std::string& path) {
    const unique_file in = open_for_reading(path);
    if (!in) {
        return std::nullopt;
    }
    auto buffer = allocate_buffer(filesize(in.get()));
    if (!buffer || read_block(in.get(), *buffer) != 0) {
        return std::nullopt;
    }
    return buffer;
}

int grab(const std::string& rom, std::span<char*> sizes) {
    // The contents exist before the file work starts, as a built picture does.
    std::vector<std::uint8_t> picture(pcx_file_size);  // the extractor's build buffer
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<std::uint8_t>(i * 7);
    }
    const auto image = read_rom(rom);
    if (!image) {
        return fail("cannot read " + rom);
    }
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        const auto size = std::strtoull(sizes[n], nullptr, 10);
        if (size > picture.size()) {
            return fail("picture size out of range");
        }
        const std::string name = picture_name(static_cast<std::uint32_t>(n + 1));
        unique_file out = open_for_writing(name);
        if (!out || write_block(out.get(), std::span(picture).first(size)) != 0 ||
            close_file(out) != 0) {
            return fail("cannot write " + name);
        }
    }
    return 0;
}

int put(const std::string& rom, long count) {
    const auto image = read_rom(rom);
    if (!image) {
        return fail("cannot read " + rom);
    }
    // The backup is whole before the first picture is opened, as an inserter must have it.
    if (replace_file("BACKUP.NES", *image, rom) != replace_result::replaced) {
        return fail("cannot replace BACKUP.NES");
    }
    for (long n = 1; n <= count; ++n) {
        const std::string name = picture_name(static_cast<std::uint32_t>(n));
        // Whole, in one read, as the inserter reads a picture.
        file_bytes picture;
        if (read_picture_file(name, picture) != 0) {
            return fail("cannot read " + name);
        }
    }
    if (replace_file(rom, *image) != replace_result::replaced) {
        return fail("cannot replace " + rom);
    }
    return 0;
}

// Each input read whole, as a patch program does; then, with `out`, a file of `size`
// bytes written durably.
int read_and_write(std::span<char*> inputs, const char* out, std::size_t size) {
    for (char* input : inputs) {
        if (!read_rom(input)) {
            return fail(std::string("cannot read ") + input);
        }
    }
    if (out == nullptr) {
        return 0;
    }
    const std::vector<std::uint8_t> contents(size, 0x5A);
    if (replace_file(out, contents) != replace_result::replaced) {
        return fail(std::string("cannot replace ") + out);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() == 2 && std::string_view(arguments[1]) == "idle") {
        return 0;
    }
    if (arguments.size() >= 3 && std::string_view(arguments[1]) == "read") {
        return read_and_write(arguments.subspan(2), nullptr, 0);
    }
    if (arguments.size() >= 5 && std::string_view(arguments[1]) == "write") {
        const std::size_t last = arguments.size() - 1;
        return read_and_write(arguments.subspan(2, last - 3), arguments[last - 1],
                              std::strtoull(arguments[last], nullptr, 10));
    }
    if (arguments.size() >= 3 && std::string_view(arguments[1]) == "grab") {
        return grab(arguments[2], arguments.subspan(3));
    }
    if (arguments.size() == 4 && std::string_view(arguments[1]) == "put") {
        return put(arguments[2], std::strtol(arguments[3], nullptr, 10));
    }
    std::fprintf(stderr,
                 "Usage: floor grab ROM SIZE... | floor put ROM COUNT | floor read FILE... |\n"
                 "       floor write FILE... OUT SIZE | floor idle\n");
    return 1;
}
