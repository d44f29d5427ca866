// tilefind's search worked out by brute force, for small images: every tile compared with
// the data at every byte offset, each run walked from its first tile; and the report's words.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "constants.hpp"

namespace model {

inline constexpr std::size_t one_bit_bytes = 8;  // a 1-bit tile stored: plane 0 alone
inline constexpr int tilefind_not_found = 15;

struct found_run {
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t offset = 0;  // in the data behind the header
    bool one_bit = false;
};

struct tilefind_model {
    std::vector<std::uint8_t> dump;  // the pattern tables: 4096 or 8192 bytes
    unsigned base = 0;               // the PPU address of the dump's first byte
    std::vector<std::uint8_t> data;  // behind the header

    [[nodiscard]] std::size_t tiles() const { return dump.size() / tile_bytes; }
    [[nodiscard]] const std::uint8_t* tile(std::size_t n) const {
        return dump.data() + n * tile_bytes;
    }

    [[nodiscard]] bool blank(std::size_t n) const {
        for (std::size_t plane = 0; plane < 2; ++plane) {
            const std::uint8_t* bytes = tile(n) + plane * plane_distance;
            for (std::size_t i = 0; i < plane_distance; ++i) {
                if (bytes[i] != bytes[0] || (bytes[0] != 0 && bytes[0] != 0xFF)) {
                    return false;
                }
            }
        }
        return true;
    }

    [[nodiscard]] bool has_one_bit_form(std::size_t n) const {
        const std::uint8_t* bytes = tile(n);
        bool empty = true;
        bool equal = true;
        for (std::size_t i = 0; i < plane_distance; ++i) {
            empty = empty && bytes[plane_distance + i] == 0;
            equal = equal && bytes[plane_distance + i] == bytes[i];
        }
        return empty || equal;
    }

    // Whether tile n is stored at `at`: whole, or as its plane 0.
    [[nodiscard]] bool stored_at(std::size_t n, long long at, bool one_bit) const {
        const std::size_t step = one_bit ? one_bit_bytes : tile_bytes;
        if (n >= tiles() || at < 0 || static_cast<std::size_t>(at) + step > data.size() ||
            (one_bit && !has_one_bit_form(n))) {
            return false;
        }
        return std::memcmp(tile(n), data.data() + at, step) == 0;
    }

    [[nodiscard]] bool found_whole(std::size_t n) const {
        for (std::size_t at = 0; at + tile_bytes <= data.size(); ++at) {
            if (stored_at(n, static_cast<long long>(at), false)) {
                return true;
            }
        }
        return false;
    }

    // The tiles looked for in each form: not blank; as 1-bit only when not found whole.
    [[nodiscard]] bool looked_for(std::size_t n, bool one_bit) const {
        return !blank(n) && (!one_bit || (has_one_bit_form(n) && !found_whole(n)));
    }

    [[nodiscard]] static long long step_of(bool one_bit) {
        return static_cast<long long>(one_bit ? one_bit_bytes : tile_bytes);
    }

    // Whether no looked-for tile before tile n, with only stored tiles between, is stored
    // at its place before `place`: tile n starts a run there.
    [[nodiscard]] bool starts_run(std::size_t n, long long place, bool one_bit) const {
        for (std::size_t back = 1; back <= n; ++back) {
            const long long there = place - static_cast<long long>(back) * step_of(one_bit);
            if (!stored_at(n - back, there, one_bit)) {
                return true;
            }
            if (looked_for(n - back, one_bit)) {
                return false;
            }
        }
        return true;
    }

    // The last looked-for tile of the run from tile n at `place`, walked on while the tiles
    // are stored.
    [[nodiscard]] std::size_t run_end(std::size_t n, long long place, bool one_bit) const {
        std::size_t last = n;
        for (std::size_t m = n + 1;
             stored_at(m, place + static_cast<long long>(m - n) * step_of(one_bit), one_bit); ++m) {
            if (looked_for(m, one_bit)) {
                last = m;
            }
        }
        return last;
    }

    // Every run from a looked-for tile at a place where it starts one.
    [[nodiscard]] std::vector<found_run> walks(bool one_bit) const {
        std::vector<found_run> runs;
        for (std::size_t n = 0; n < tiles(); ++n) {
            if (!looked_for(n, one_bit)) {
                continue;
            }
            for (std::size_t at = 0; at < data.size(); ++at) {
                const auto place = static_cast<long long>(at);
                if (stored_at(n, place, one_bit) && starts_run(n, place, one_bit)) {
                    runs.push_back({n, run_end(n, place, one_bit) - n + 1, at, one_bit});
                }
            }
        }
        return runs;
    }

    [[nodiscard]] static std::string hex(unsigned long long value, int digits) {
        char text[32];
        std::snprintf(text, sizeof text, "$%0*llX", digits, value);
        return text;
    }

    [[nodiscard]] static std::string counted(std::size_t count, const std::string& thing) {
        return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
    }

    [[nodiscard]] std::string addresses(std::size_t first, std::size_t count) const {
        return "PPU " + hex(base + first * tile_bytes, 4) + "-" +
               hex(base + (first + count) * tile_bytes - 1, 4);
    }

    [[nodiscard]] std::string where(const found_run& run) const {
        const std::size_t step = run.one_bit ? one_bit_bytes : tile_bytes;
        const std::size_t last = run.offset + run.count * step - 1;
        const std::size_t pictures = data.size() / page_size;
        const std::size_t page = run.offset / page_size + 1;
        const std::size_t end_page = last / page_size + 1;
        const std::string name = std::to_string(page) + ".PCX";
        const std::string end_name = std::to_string(end_page) + ".PCX";
        const std::size_t skew = run.offset % tile_bytes;
        const std::string off =
            !run.one_bit && skew != 0 ? ", " + counted(skew, "byte") + " off the tile grid" : "";
        if (page > pictures) {
            return "in no picture" + off;
        }
        if (!run.one_bit && skew == 0) {
            const std::string first_tile = hex(run.offset % page_size / tile_bytes, 3);
            const std::string last_tile = hex(last % page_size / tile_bytes, 3);
            if (page == end_page) {
                return name + " tiles " + first_tile + "-" + last_tile;
            }
            return name + " tiles " + first_tile + "-$1FF and " +
                   (end_page > pictures ? "bytes in no picture"
                                        : end_name + " tiles $000-" + last_tile);
        }
        std::string text = name + " from its byte " + hex(run.offset % page_size, 4);
        if (end_page != page) {
            text += end_page > pictures ? " on into bytes in no picture"
                                        : " to " + end_name + " byte " + hex(last % page_size, 4);
        }
        return text + off;
    }

    // What the search finds: the runs of 2 tiles or more, the isolated matches, whole and
    // 1-bit, and for each tile 0 (not found), 1 (on the grid), 2 (off it) or 3 (1-bit).
    struct findings {
        std::vector<found_run> runs;
        std::size_t isolated[2] = {0, 0};
        std::vector<int> kind;
    };

    // Marks the looked-for tiles of a run as found.
    void mark(const found_run& run, std::vector<int>& kind) const {
        for (std::size_t n = run.first; n < run.first + run.count; ++n) {
            const auto place = static_cast<long long>(run.offset) +
                               static_cast<long long>(n - run.first) * step_of(run.one_bit);
            if (!looked_for(n, run.one_bit) || !stored_at(n, place, run.one_bit)) {
                continue;
            }
            const bool grid = (run.offset % tile_bytes) == 0;
            kind[n] = run.one_bit ? 3 : grid ? 1 : kind[n] == 1 ? 1 : 2;
        }
    }

    [[nodiscard]] findings search() const {
        findings found;
        found.kind.assign(tiles(), 0);
        for (const bool one_bit : {false, true}) {
            for (const found_run& run : walks(one_bit)) {
                if (run.count == 1) {
                    ++found.isolated[one_bit ? 1 : 0];
                } else {
                    found.runs.push_back(run);
                }
                if (run.count > 1 || !one_bit) {
                    mark(run, found.kind);
                }
            }
        }
        std::sort(found.runs.begin(), found.runs.end(), [](const found_run& a, const found_run& b) {
            return std::tie(a.first, a.offset, a.one_bit) < std::tie(b.first, b.offset, b.one_bit);
        });
        return found;
    }

    // The tiles not found, in ranges that blank tiles may bridge.
    [[nodiscard]] std::string missing_lines(const std::vector<int>& kind) const {
        std::string missing;
        for (std::size_t n = 0; n < tiles(); ++n) {
            if (blank(n) || kind[n] != 0) {
                continue;
            }
            std::size_t last = n;
            for (std::size_t m = n + 1; m < tiles() && (blank(m) || kind[m] == 0); ++m) {
                last = blank(m) ? last : m;
            }
            missing += addresses(n, last - n + 1) + " (" + counted(last - n + 1, "tile") + ")\n";
            n = last;
        }
        return missing.empty() ? ""
                               : "Not found, likely compressed or built at run time:\n" + missing;
    }

    [[nodiscard]] std::string run_lines(const findings& found) const {
        std::string text;
        for (const found_run& run : found.runs) {
            text += addresses(run.first, run.count) + " (" + counted(run.count, "tile") +
                    (run.one_bit ? ", 1-bit" : "") + "): file offset " +
                    hex(rom_header_size + run.offset, 6) + ", " + where(run) + "\n";
        }
        if (found.runs.empty()) {
            text += "No run of 2 tiles or more found\n";
        }
        if (found.isolated[0] != 0) {
            text += "Isolated matches (a tile alone, not listed): " +
                    std::to_string(found.isolated[0]) + "\n";
        }
        if (found.isolated[1] != 0) {
            text += "Isolated 1-bit matches (8 bytes alone, too few to count as found): " +
                    std::to_string(found.isolated[1]) + "\n";
        }
        return text;
    }

    // The report's lines from "Looking for" on, and the status.
    [[nodiscard]] std::pair<std::string, int> report() const {
        const findings found = search();
        std::size_t wanted = 0;
        std::size_t counts[4] = {0, 0, 0, 0};
        for (std::size_t n = 0; n < tiles(); ++n) {
            if (!blank(n)) {
                ++wanted;
                ++counts[found.kind[n]];
            }
        }
        const std::string text =
            "Looking for " + counted(wanted, "non-blank tile") + " of " + addresses(0, tiles()) +
            " in the " + counted(data.size(), "byte") + " behind the header\n" + run_lines(found) +
            missing_lines(found.kind) + "Found " +
            std::to_string(counts[1] + counts[2] + counts[3]) + " of " +
            counted(wanted, "non-blank tile") + ": " + std::to_string(counts[1]) +
            " on the tile grid, " + std::to_string(counts[2]) + " off it, " +
            std::to_string(counts[3]) + " stored 1-bit\n";
        return {text, counts[0] == 0 ? 0 : tilefind_not_found};
    }
};

}  // namespace model
