// The file work of the two programs and nothing else, as the floor that their run times
// are measured against. It links the same file module, so it shares their start-up cost.
//
//   floor grab ROM SIZE...  reads ROM in one block, then writes the files "1.PCX",
//                           "2.PCX", ... of the given sizes, each in one block
//   floor put ROM COUNT     reads ROM in one block, replaces "BACKUP.NES" durably, reads
//                           "1.PCX" to "COUNT.PCX" whole, then replaces ROM durably
//   floor grab-png ROM COUNT
//                           reads ROM in one block, then for pages 1 to COUNT draws the
//                           page, deflates its 200 rows (each after its filter byte) with
//                           zlib at its fastest level and writes "1.PNG", ... in one block
//   floor put-png ROM COUNT as put, reading "1.PNG" to "COUNT.PNG" whole and inflating the
//                           image data of each
//   floor read FILE...      reads each file in one block: comparing two images
//   floor write FILE... OUT SIZE
//                           reads each file in one block, then replaces OUT durably with
//                           SIZE bytes: making a patch, or applying one
//   floor idle              does nothing: the start-up cost alone

#include <zlib.h>

#include <algorithm>
#include <cstddef>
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
#include "picture_geometry/picture_geometry.hpp"
#include "png_picture/png_picture.hpp"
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

// A PNG image's rows as deflate sees them: each row after its filter byte.
constexpr std::size_t filtered_row = picture_width + 1;
constexpr std::size_t filtered_size = filtered_row * picture_height;

// One deflate or inflate stream, set up once and reset for each file, as the least that
// a program could do.
class zlib_stream {
  public:
    explicit zlib_stream(bool deflating) : deflating_(deflating) {
        ready_ = (deflating ? deflateInit(&stream_, Z_BEST_SPEED) : inflateInit(&stream_)) == Z_OK;
    }
    zlib_stream(const zlib_stream&) = delete;
    zlib_stream& operator=(const zlib_stream&) = delete;
    ~zlib_stream() {
        if (ready_) {
            deflating_ ? deflateEnd(&stream_) : inflateEnd(&stream_);
        }
    }
    [[nodiscard]] bool ready() const { return ready_; }

    // The whole of `in` deflated into `out`; its length, or none.
    std::optional<std::size_t> deflate_all(std::span<const std::uint8_t> in,
                                           std::span<std::uint8_t> out) {
        deflateReset(&stream_);
        point(in, out);
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) {
            return std::nullopt;
        }
        return out.size() - stream_.avail_out;
    }

    // `in` taken as the next part of a stream that fills `out` from `at`; the new `at`.
    std::size_t inflate_part(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                             std::size_t at) {
        point(in, out.subspan(at));
        inflate(&stream_, Z_NO_FLUSH);
        return out.size() - stream_.avail_out;
    }
    void restart() { inflateReset(&stream_); }

  private:
    void point(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
        // zlib's interface takes a non-const pointer to data it only reads.
        stream_.next_in =
            const_cast<Bytef*>(in.data());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
        stream_.avail_in = static_cast<uInt>(in.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
    }

    z_stream stream_{};
    bool deflating_;
    bool ready_ = false;
};

int grab_png(const std::string& rom, long count) {
    const auto image = read_rom(rom);
    if (!image) {
        return fail("cannot read " + rom);
    }
    zlib_stream deflater(true);
    std::vector<std::uint8_t> picture(raw_picture_size);
    std::vector<std::uint8_t> rows(filtered_size);
    std::vector<std::uint8_t> file(compressBound(filtered_size));
    if (!deflater.ready()) {
        return fail("cannot start deflate");
    }
    for (long n = 1; n <= count; ++n) {
        const auto page = static_cast<std::uint32_t>(n);
        page_to_picture(*image, page, picture);
        for (std::size_t y = 0; y < picture_height; ++y) {
            std::copy_n(picture.begin() + static_cast<std::ptrdiff_t>(y * picture_width),
                        picture_width,
                        rows.begin() + static_cast<std::ptrdiff_t>(y * filtered_row + 1));
        }
        const std::optional<std::size_t> length = deflater.deflate_all(rows, file);
        const std::string name = picture_name(page, true);
        unique_file out = open_for_writing(name);
        if (!length || !out || write_block(out.get(), std::span(file).first(*length)) != 0 ||
            close_file(out) != 0) {
            return fail("cannot write " + name);
        }
    }
    return 0;
}

std::uint32_t be32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24U | std::uint32_t{bytes[at + 1]} << 16U |
           std::uint32_t{bytes[at + 2]} << 8U | std::uint32_t{bytes[at + 3]};
}

// The image data of a PNG file inflated into `rows`: each IDAT chunk's data in turn, the
// rest passed over unchecked. Whether it filled `rows`.
bool inflate_image(std::span<const std::uint8_t> file, zlib_stream& inflater,
                   std::span<std::uint8_t> rows) {
    constexpr std::size_t signature = 8;
    constexpr std::size_t framing = 12;  // length, type and CRC
    inflater.restart();
    std::size_t filled = 0;
    for (std::size_t at = signature; at + framing <= file.size();) {
        const std::size_t length = be32_at(file, at);
        if (length > file.size() - at - framing) {
            break;
        }
        const auto type = file.subspan(at + 4, 4);
        if (std::equal(type.begin(), type.end(), "IDAT")) {
            filled = inflater.inflate_part(file.subspan(at + 8, length), rows, filled);
        }
        at += framing + length;
    }
    return filled == rows.size();
}

// With `png`, each picture's image data is inflated too.
int put(const std::string& rom, long count, bool png) {
    const auto image = read_rom(rom);
    if (!image) {
        return fail("cannot read " + rom);
    }
    // The backup is whole before the first picture is opened, as an inserter must have it.
    if (replace_file("BACKUP.NES", *image, rom) != replace_result::replaced) {
        return fail("cannot replace BACKUP.NES");
    }
    std::optional<zlib_stream> inflater;
    std::vector<std::uint8_t> rows;
    if (png) {
        inflater.emplace(false);
        rows.resize(filtered_size);
        if (!inflater->ready()) {
            return fail("cannot start inflate");
        }
    }
    for (long n = 1; n <= count; ++n) {
        const std::string name = picture_name(static_cast<std::uint32_t>(n), png);
        // Whole, in one read, as the inserter reads a picture.
        file_bytes picture;
        const int read =
            png ? read_file(name, png_read_limit, 0, picture) : read_picture_file(name, picture);
        if (read != 0 || (png && !inflate_image(picture.head, *inflater, rows))) {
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
    if (arguments.size() == 4) {
        const std::string_view mode = arguments[1];
        const long count = std::strtol(arguments[3], nullptr, 10);
        if (mode == "put" || mode == "put-png") {
            return put(arguments[2], count, mode == "put-png");
        }
        if (mode == "grab-png") {
            return grab_png(arguments[2], count);
        }
    }
    std::fprintf(
        stderr,
        "Usage: floor grab ROM SIZE... | floor put ROM COUNT | floor grab-png ROM COUNT |\n"
        "       floor put-png ROM COUNT | floor read FILE... |\n"
        "       floor write FILE... OUT SIZE | floor idle\n");
    return 1;
}
