// The PCX picture file: a 320 x 200 version 5 image, one plane of 8 bits per pixel,
// run-length encoded, with the 16-colour CGA palette in its header and again at the
// start of the 256-colour palette at its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

inline constexpr std::size_t pcx_header_size = 128;
inline constexpr std::size_t pcx_palette_size = 768;
// The palette marker and the 256-colour palette behind the image data.
inline constexpr std::size_t pcx_trailer_size = 1 + pcx_palette_size;
// A row never takes more than two bytes per pixel.
inline constexpr std::size_t pcx_max_row_size = std::size_t{2} * 320;
// Large enough for any file the writer builds (897 + 200 x 640 bytes), with room to spare.
inline constexpr std::size_t pcx_file_size = 256004;

inline constexpr const char* bad_depth_reason = "Only 8bits/pixel PCX files supported!";
inline constexpr const char* bad_dimensions_reason = "Only 320*200 PCX files supported!";
inline constexpr const char* bad_planes_reason = "Only 256 color PCX files supported!";
inline constexpr const char* short_lines_reason = "PCX file is damaged, its lines are too short!";
inline constexpr const char* truncated_reason = "PCX file is damaged, it ends too early!";
// Followed by the file's name.
inline constexpr const char* not_found_reason = "Couldn't find file: ";

// The 16 colours of the standard CGA palette, red, green and blue each.
inline constexpr std::array<std::uint8_t, 48> pal = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xAA,
    0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF,
    0x55, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF,
};

// Reads a file strictly in order, in large blocks, without ever seeking.
class byte_reader {
  public:
    explicit byte_reader(std::FILE* file) : file_(file) {}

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

    std::FILE* file_;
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

// Run-length codes of one row of 320 pixels, written at the start of `out`, which must
// hold pcx_max_row_size bytes; gives the number of bytes written.
[[nodiscard]] std::size_t encode_row(std::span<const std::uint8_t> row,
                                     std::span<std::uint8_t> out);

// Builds the whole file for the picture in `pcx_file`; gives its length.
[[nodiscard]] std::size_t build_pcxfile(std::span<const std::uint8_t> raw_picture,
                                        std::span<std::uint8_t> pcx_file);

// Builds the file in `pcx_file` and writes it as `path`, created or emptied, in one
// block; 1 when the file cannot be created or written whole. Prints nothing.
[[nodiscard]] int write_pcxfile(const std::string& path, std::span<const std::uint8_t> raw_picture,
                                std::span<std::uint8_t> pcx_file);

// Reads the picture file `path` into the picture; 0 when it was loaded. On a refusal it
// prints "Failed!\n" and the reason, and gives 1.
[[nodiscard]] int load_pcxfile(const std::string& path, std::span<std::uint8_t> raw_picture);

// The same from a file already open, read strictly in order from its current position.
[[nodiscard]] int read_pcxfile(std::FILE* file, std::span<std::uint8_t> raw_picture);

// The same without a word: nothing when the picture was loaded, else the reason.
[[nodiscard]] const char* read_pcx_values(std::FILE* file, std::span<std::uint8_t> raw_picture);
