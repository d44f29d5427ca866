// The PNG picture file through libpng. libpng ends a failed call with a longjmp to the
// setjmp of its caller; the two calls that may fail, a whole write and a whole read, each
// live in one C-style function (run_png_write, run_png_read) whose frame, and every frame
// a longjmp may cross (the callbacks), hold only trivially destructible objects, so that
// the jump skips no destructor. Everything else is plain C++ around them.
#include "png_picture.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "file_io/file_io.hpp"
#include "nes_colours/nes_colours.hpp"
#include "page_map/tile_list.hpp"

namespace {

constexpr std::size_t palette_entries = 256;
constexpr int colour_count = 4;
constexpr std::size_t rgb_channels = 3;

// libpng's own limits, set on every read: a side longer than this, a chunk larger, or
// more ancillary chunks kept, is refused before anything is allocated for it. The size is
// checked after the header apart from them, so that every other size gets its message.
constexpr png_uint_32 largest_side = 16384;
constexpr png_alloc_size_t largest_chunk = png_alloc_size_t{1024} * 1024;
constexpr png_uint_32 most_kept_chunks = 64;

using png_words = std::array<char, 160>;

// libpng's words for its failure, and for the last warning before it (which says what
// was wrong where the failure names only the chunk), kept where the longjmp cannot lose
// them.
struct png_failure {
    png_words words{};
    png_words warning{};
    bool ended_early = false;  // the file ended where libpng wanted more
};

void keep_words(png_words& words, png_const_charp message) {
    const std::size_t length = std::min(std::strlen(message), words.size() - 1);
    std::memcpy(words.data(), message, length);
    words.at(length) = '\0';
}

void keep_failure(png_structp png, png_const_charp message) {
    keep_words(static_cast<png_failure*>(png_get_error_ptr(png))->words, message);
    png_longjmp(png, 1);
}

// A warning alone (an sRGB profile it knows to be wrong, say) changes nothing read.
void keep_warning(png_structp png, png_const_charp message) {
    keep_words(static_cast<png_failure*>(png_get_error_ptr(png))->warning, message);
}

// ---- Writing -------------------------------------------------------------------------

struct png_sink {
    std::uint8_t* bytes;
    std::size_t room;
    std::size_t length;
};

void sink_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<png_sink*>(png_get_io_ptr(png));
    if (size > sink->room - sink->length) {
        png_error(png, "the picture does not fit in its buffer");
    }
    std::memcpy(sink->bytes + sink->length, data, size);
    sink->length += size;
}

void flush_nothing(png_structp /*png*/) {}

// The memory of a write: zlib's state alone is some 270 KiB in a few blocks. Freed after
// each picture and asked for again for the next, the C library gives it back to the
// system and takes it again, a page fault for each of its pages; so the blocks that a
// write frees are kept, for the next write to take those of the same sizes. A program
// keeps them until it ends.
class kept_blocks {
  public:
    void* take(std::size_t size) noexcept {
        for (block& kept : blocks_) {
            if (!kept.in_use && kept.size == size) {
                kept.in_use = true;
                return kept.memory.get();
            }
        }
        try {
            blocks_.push_back({std::make_unique_for_overwrite<std::byte[]>(size), size, true});
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return blocks_.back().memory.get();
    }

    void give(void* memory) noexcept {
        for (block& kept : blocks_) {
            if (kept.memory.get() == memory) {
                kept.in_use = false;
                return;
            }
        }
    }

  private:
    struct block {
        std::unique_ptr<std::byte[]> memory;
        std::size_t size = 0;
        bool in_use = false;
    };
    std::vector<block> blocks_;
};

kept_blocks& write_memory() {
    static kept_blocks blocks;
    return blocks;
}

png_voidp take_block(png_structp /*png*/, png_alloc_size_t size) {
    return write_memory().take(size);
}

void give_block(png_structp /*png*/, png_voidp memory) {
    write_memory().give(memory);
}

struct write_job {
    const std::uint8_t* pixels;  // picture_height rows of picture_width values
    const png_color* palette;    // palette_entries colours
    png_sink sink;
    png_failure failure;
};

// The whole write in one frame of trivially destructible objects; 0 when it is written.
int run_png_write(write_job& job) {
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &job.failure, keep_failure,
                                                keep_warning, nullptr, take_block, give_block);
    if (png == nullptr) {
        return 1;
    }
    png_infop info = png_create_info_struct(png);
    // The one place a longjmp lands; nothing in this frame has a destructor to skip.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {  // NOLINT(cert-err52-cpp)
        png_destroy_write_struct(&png, &info);
        return 1;
    }
    png_set_write_fn(png, &job.sink, sink_bytes, flush_nothing);
    // Tile graphics are runs of few values: unfiltered rows deflated as runs alone (each
    // match a repeat of the byte before) come out smaller than zlib's best level gives,
    // in a tenth of its time, and always below the run-length codes of the PCX picture.
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, picture_width, picture_height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_PLTE(png, info, job.palette, palette_entries);
    png_write_info(png, info);
    for (std::size_t y = 0; y < picture_height; ++y) {
        png_write_row(png, job.pixels + y * picture_width);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// The PCX picture's 256-colour palette: the CGA colours, `colours` over the first four,
// the rest black.
std::array<png_color, palette_entries> written_palette(const value_colours& colours) {
    std::array<std::uint8_t, 3 * palette_entries> triples{};
    std::copy(pal.begin(), pal.end(), triples.begin());
    std::copy(colours.begin(), colours.end(), triples.begin());
    std::array<png_color, palette_entries> palette{};
    for (std::size_t i = 0; i < palette_entries; ++i) {
        palette.at(i) = {triples.at(3 * i), triples.at(3 * i + 1), triples.at(3 * i + 2)};
    }
    return palette;
}

// ---- Reading -------------------------------------------------------------------------

struct png_source {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at;
    png_failure* failure;
};

void source_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* source = static_cast<png_source*>(png_get_io_ptr(png));
    if (size > source->size - source->at) {
        source->failure->ended_early = true;
        png_error(png, "the file ends too early");
    }
    std::memcpy(data, source->bytes + source->at, size);
    source->at += size;
}

enum class read_end { read, failed, bad_dimensions };

struct read_job {
    png_source source;
    const std::uint8_t* colours;  // the four colours, red, green and blue each
    std::uint8_t* rows;           // picture_height rows of picture_width pixels, 3 bytes each
    std::uint8_t* palette;        // palette_entries colours, read by values; the rest black
    png_failure failure;
    bool by_values;  // the rows hold a value a byte, else red, green and blue
};

// The palette's entries, into the job's palette.
void keep_palette(png_structp png, png_infop info, read_job& job) {
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) == 0) {
        return;
    }
    const auto kept = std::min(static_cast<std::size_t>(entries), palette_entries);
    for (std::size_t v = 0; v < kept; ++v) {
        job.palette[rgb_channels * v] = palette[v].red;
        job.palette[rgb_channels * v + 1] = palette[v].green;
        job.palette[rgb_channels * v + 2] = palette[v].blue;
    }
}

// Whether the palette's entries 0 to 3 are the four colours.
bool shows_colours(png_structp png, png_infop info, const std::uint8_t* colours) {
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) == 0 || entries < colour_count) {
        return false;
    }
    for (int v = 0; v < colour_count; ++v) {
        const png_color& entry = palette[v];
        const std::uint8_t* colour = colours + rgb_channels * static_cast<std::size_t>(v);
        if (entry.red != colour[0] || entry.green != colour[1] || entry.blue != colour[2]) {
            return false;
        }
    }
    return true;
}

// Asks libpng for a value a byte (a palette kept as its values) or for 8-bit red, green
// and blue (everything else: palette colours, grey, 16 bits, alpha and transparency
// dropped, no gamma applied).
void choose_transforms(png_structp png, png_infop info, read_job& job) {
    const png_byte colour_type = png_get_color_type(png, info);
    job.by_values = colour_type == PNG_COLOR_TYPE_PALETTE && shows_colours(png, info, job.colours);
    if (job.by_values) {
        keep_palette(png, info, job);
        png_set_packing(png);
    } else {
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// The whole read in one frame of trivially destructible objects.
read_end run_png_read(read_job& job) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.failure, keep_failure, keep_warning);
    if (png == nullptr) {
        keep_words(job.failure.words, "libpng could not start");
        return read_end::failed;
    }
    png_infop info = png_create_info_struct(png);
    // The one place a longjmp lands; nothing in this frame has a destructor to skip.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {  // NOLINT(cert-err52-cpp)
        png_destroy_read_struct(&png, &info, nullptr);
        return read_end::failed;
    }
    png_set_read_fn(png, &job.source, source_bytes);
    // A bad CRC ends the read in every chunk, an ancillary one too, where libpng would
    // only warn and drop the chunk.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, largest_side, largest_side);
    png_set_chunk_malloc_max(png, largest_chunk);
    png_set_chunk_cache_max(png, most_kept_chunks);
    // Only the chunks that make the picture are read (IHDR, PLTE, tRNS, IDAT, IEND): the
    // rest, gamma and colour profiles and text among them, are passed over, their CRCs
    // checked, and nothing is allocated for them; a fault in those read ends the read,
    // where libpng would only warn.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_benign_errors(png, 0);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != picture_width ||
        png_get_image_height(png, info) != picture_height) {
        png_destroy_read_struct(&png, &info, nullptr);
        return read_end::bad_dimensions;
    }
    choose_transforms(png, info, job);
    const std::size_t row_bytes = job.by_values ? picture_width : picture_width * rgb_channels;
    std::array<png_bytep, picture_height> rows{};
    for (std::size_t y = 0; y < picture_height; ++y) {
        rows.at(y) = job.rows + y * row_bytes;
    }
    png_read_image(png, rows.data());
    // The chunks after the image data are read too, so that a bad CRC there refuses it.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return read_end::read;
}

// How many of the four colours the pixel matches, and the last it matches: an equal
// colour alone, else those within the tolerance.
struct colour_match {
    int count = 0;
    std::uint8_t value = 0;
};

colour_match match_colour(std::span<const std::uint8_t> pixel, const value_colours& colours) {
    colour_match exact;
    colour_match near;
    for (int v = 0; v < colour_count; ++v) {
        const auto colour =
            std::span(colours).subspan(rgb_channels * static_cast<std::size_t>(v), rgb_channels);
        bool equal = true;
        bool close = true;
        for (std::size_t c = 0; c < rgb_channels; ++c) {
            const int distance = std::abs(int{pixel[c]} - int{colour[c]});
            equal = equal && distance == 0;
            close = close && distance <= png_colour_tolerance;
        }
        if (equal) {
            exact = {exact.count + 1, static_cast<std::uint8_t>(v)};
        }
        if (close) {
            near = {near.count + 1, static_cast<std::uint8_t>(v)};
        }
    }
    return exact.count != 0 ? exact : near;
}

std::optional<std::uint8_t> value_of_match(const colour_match& match) {
    return match.count == 1 ? std::optional(match.value) : std::nullopt;
}

bool in_sheet(std::size_t x, std::size_t y) {
    return x < sheet_width && y < sheet_height;
}

// Each pixel's value from its colour; the first tile-sheet pixel, row by row, that
// matches none or two of the colours refuses the picture.
void values_by_colour(std::span<const std::uint8_t> rgb, std::span<std::uint8_t> raw_picture,
                      const value_colours& colours, png_reading& reading) {
    for (std::size_t y = 0; y < picture_height; ++y) {
        for (std::size_t x = 0; x < picture_width; ++x) {
            const std::size_t at = y * picture_width + x;
            const auto pixel = rgb.subspan(at * rgb_channels, rgb_channels);
            const colour_match match = match_colour(pixel, colours);
            raw_picture[at] = value_of_match(match).value_or(png_unread_value);
            if (match.count != 1 && in_sheet(x, y) && !reading.stray) {
                reading.refusal =
                    match.count == 0 ? png_refusal::unmatched_colour : png_refusal::two_colours;
                reading.stray =
                    png_stray_pixel{.x = x, .y = y, .colour = {pixel[0], pixel[1], pixel[2]}};
            }
        }
    }
}

}  // namespace

// ---- Writer --------------------------------------------------------------------------

std::optional<std::size_t> build_pngfile(std::span<const std::uint8_t> raw_picture,
                                         std::span<std::uint8_t> png_file,
                                         const value_colours& colours) {
    const std::array<png_color, palette_entries> palette = written_palette(colours);
    write_job job{.pixels = raw_picture.data(),
                  .palette = palette.data(),
                  .sink = {.bytes = png_file.data(), .room = png_file.size(), .length = 0},
                  .failure = {}};
    if (run_png_write(job) != 0) {
        return std::nullopt;
    }
    return job.sink.length;
}

int write_pngfile(const std::string& path, std::span<const std::uint8_t> raw_picture,
                  std::span<std::uint8_t> png_file, const value_colours& colours) {
    const std::optional<std::size_t> length = build_pngfile(raw_picture, png_file, colours);
    return length ? write_new_file(path, png_file.first(*length)) : 1;
}

// ---- Reader --------------------------------------------------------------------------

std::optional<std::uint8_t> png_colour_value(std::span<const std::uint8_t, 3> colour,
                                             const value_colours& colours) {
    return value_of_match(match_colour(colour, colours));
}

bool png_colour_near_two(std::span<const std::uint8_t, 3> colour, const value_colours& colours) {
    return match_colour(colour, colours).count > 1;
}

png_reading read_png_values(std::span<const std::uint8_t> file, std::span<std::uint8_t> raw_picture,
                            const value_colours& colours) {
    png_shown unused;
    return read_png_picture(file, raw_picture, colours, unused);
}

png_reading read_png_picture(std::span<const std::uint8_t> file,
                             std::span<std::uint8_t> raw_picture, const value_colours& colours,
                             png_shown& shown) {
    png_reading reading;
    constexpr std::size_t signature_size = 8;
    if (file.size() < signature_size || png_sig_cmp(file.data(), 0, signature_size) != 0) {
        reading.refusal = png_refusal::not_png;
        return reading;
    }
    std::vector<std::uint8_t> rows(picture_pixels * rgb_channels);
    std::vector<std::uint8_t> palette(palette_entries * rgb_channels);
    read_job job{.source = {.bytes = file.data(), .size = file.size(), .at = 0, .failure = nullptr},
                 .colours = colours.data(),
                 .rows = rows.data(),
                 .palette = palette.data(),
                 .failure = {},
                 .by_values = false};
    job.source.failure = &job.failure;
    const read_end end = run_png_read(job);
    if (end == read_end::bad_dimensions) {
        reading.refusal = png_refusal::bad_dimensions;
        return reading;
    }
    if (end == read_end::failed) {
        reading.refusal = job.failure.ended_early ? png_refusal::truncated : png_refusal::damaged;
        reading.detail = job.failure.words.data();
        if (const std::string warning = job.failure.warning.data(); !warning.empty()) {
            reading.detail += " (" + warning + ")";
        }
        return reading;
    }
    if (job.by_values) {
        std::copy_n(rows.begin(), picture_pixels, raw_picture.begin());
        shown.palette = std::move(palette);
        return reading;
    }
    reading.way = png_read_way::colours;
    values_by_colour(rows, raw_picture, colours, reading);
    shown.rgb = std::move(rows);
    return reading;
}

png_refusal read_pngfile_bytes(const std::string& path, file_bytes& bytes) {
    if (read_file(path, png_read_limit, 0, bytes) != 0) {
        return png_refusal::not_found;
    }
    return bytes.whole() ? png_refusal::none : png_refusal::too_large;
}

png_reading load_pngfile(const std::string& path, std::span<std::uint8_t> raw_picture,
                         const value_colours& colours) {
    file_bytes bytes;
    if (const png_refusal refusal = read_pngfile_bytes(path, bytes); refusal != png_refusal::none) {
        return {.refusal = refusal, .way = png_read_way::values, .stray = {}, .detail = {}};
    }
    return read_png_values(bytes.head, raw_picture, colours);
}

std::string png_refusal_message(const png_reading& reading, std::uint16_t tile) {
    const auto stray_text = [&](const char* what) {
        const png_stray_pixel& stray = reading.stray.value_or(png_stray_pixel{});
        return "Tile " + tile_name(tile) + " at " + std::to_string(stray.x) + "," +
               std::to_string(stray.y) + " shows " + colour_text(stray.colour) + ", " + what + "!";
    };
    switch (reading.refusal) {
        case png_refusal::none:
            break;
        case png_refusal::not_found:
            return "Couldn't find file: ";
        case png_refusal::too_large:
            return "PNG file is too large, it holds more than " + std::to_string(png_read_limit) +
                   " bytes!";
        case png_refusal::not_png:
            return "Not a PNG file!";
        case png_refusal::truncated:
            return "PNG file is damaged, it ends too early!";
        case png_refusal::damaged:
            return "PNG file is damaged: " + reading.detail + "!";
        case png_refusal::bad_dimensions:
            return "Only 320*200 PNG files supported!";
        case png_refusal::unmatched_colour:
            return stray_text("none of the four tile colours");
        case png_refusal::two_colours:
            return stray_text("near two of the four tile colours");
    }
    return {};
}
