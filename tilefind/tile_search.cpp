#include "tilefind/tile_search.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

namespace {

// A key's form: its bytes, and the dump's tiles that hold them.
template <std::size_t width>
struct tile_key {
    std::array<std::uint8_t, width> bytes{};
    std::vector<std::uint32_t> tiles;
};

// The stored form of each tile in a run of one form: a tile is stored whole, and a tile
// with a 1-bit form as its plane 0.
template <std::size_t width>
[[nodiscard]] std::optional<std::array<std::uint8_t, width>> stored_form(const dump_tile& t) {
    if constexpr (width == tile_bytes) {
        return t;
    } else {
        return one_bit_form(t);
    }
}

[[nodiscard]] std::uint64_t word_at(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The keys in an open-addressed table of at least four slots a key, so that most windows
// of the data, which match no key, end at an empty slot.
template <std::size_t width>
class key_table {
  public:
    explicit key_table(std::vector<tile_key<width>> keys) : keys_(std::move(keys)) {
        const std::size_t slots = std::bit_ceil(std::max<std::size_t>(64, keys_.size() * 4));
        shift_ = 64 - std::countr_zero(slots);
        slots_.assign(slots, 0);
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            std::size_t slot = slot_of(keys_[k].bytes.data());
            while (slots_[slot] != 0) {
                slot = (slot + 1) & (slots_.size() - 1);
            }
            slots_[slot] = static_cast<std::uint32_t>(k + 1);
        }
    }

    // The key whose bytes start at `window`, or none.
    [[nodiscard]] const tile_key<width>* find(const std::uint8_t* window) const {
        for (std::size_t slot = slot_of(window);; slot = (slot + 1) & (slots_.size() - 1)) {
            const std::uint32_t k = slots_[slot];
            if (k == 0) {
                return nullptr;
            }
            const tile_key<width>& key = keys_[k - 1];
            if (std::memcmp(key.bytes.data(), window, width) == 0) {
                return &key;
            }
        }
    }

  private:
    [[nodiscard]] std::size_t slot_of(const std::uint8_t* bytes) const {
        constexpr std::uint64_t mix_0 = 0x9E3779B97F4A7C15;
        constexpr std::uint64_t mix_1 = 0xC2B2AE3D27D4EB4F;
        std::uint64_t hash = word_at(bytes) * mix_0;
        if constexpr (width > sizeof(std::uint64_t)) {
            hash ^= word_at(bytes + sizeof(std::uint64_t)) * mix_1;
            hash *= mix_0;
        }
        return static_cast<std::size_t>(hash >> shift_);
    }

    std::vector<tile_key<width>> keys_;
    std::vector<std::uint32_t> slots_;
    int shift_ = 0;
};

// The tiles looked for in one form, and where each of the dump's tiles is stored in it.
template <std::size_t width>
class form_search {
  public:
    form_search(const dump_tiles& dump, std::span<const std::uint8_t> data,
                std::vector<bool> wanted)
        : dump_(dump), data_(data), wanted_(std::move(wanted)) {}

    // Looks every window of the data up once; each run found, from a wanted tile found at a
    // place where no wanted tile before it joins it, goes to `take` with its first and last
    // tile and its offset. Nothing is kept per match: a tile that is many times in the dump
    // costs time at each place, never memory.
    template <typename take_run>
    void find_runs(take_run take) const {
        std::vector<tile_key<width>> keys;
        for (std::uint32_t n = 0; n < wanted_.size(); ++n) {
            if (!wanted_[n]) {
                continue;
            }
            const auto form = stored_form<width>(dump_.tiles[n]);
            const auto same = std::ranges::find(keys, *form, &tile_key<width>::bytes);
            if (same != keys.end()) {
                same->tiles.push_back(n);
            } else {
                keys.push_back({.bytes = *form, .tiles = {n}});
            }
        }
        if (keys.empty() || data_.size() < width) {
            return;
        }
        const key_table<width> table(std::move(keys));
        const std::size_t last = data_.size() - width;
        for (std::size_t at = 0; at <= last; ++at) {
            if (const tile_key<width>* key = table.find(data_.data() + at)) {
                for (const std::uint32_t n : key->tiles) {
                    if (starts_run(n, at)) {
                        take(n, run_end(n, at), at);
                    }
                }
            }
        }
    }

    [[nodiscard]] bool wanted(std::size_t n) const { return wanted_[n]; }

  private:
    // Whether tile n is stored in its form `places` tiles after (or before) `at`.
    [[nodiscard]] bool stored(std::size_t n, std::size_t at, std::ptrdiff_t places) const {
        const auto place = static_cast<std::ptrdiff_t>(at) + places * std::ptrdiff_t{width};
        if (n >= dump_.tiles.size() || place < 0 ||
            static_cast<std::size_t>(place) > data_.size() - width) {
            return false;
        }
        const auto form = stored_form<width>(dump_.tiles[n]);
        return form && std::memcmp(form->data(), data_.data() + place, width) == 0;
    }

    // Whether no wanted tile before tile n, with only stored tiles between, is stored at its
    // place before `at`.
    [[nodiscard]] bool starts_run(std::size_t n, std::size_t at) const {
        for (std::size_t before = 1;
             before <= n && stored(n - before, at, -static_cast<std::ptrdiff_t>(before));
             ++before) {
            if (wanted_[n - before]) {
                return false;
            }
        }
        return true;
    }

    // The last wanted tile of the run from tile n at `at`: the tiles after it are walked
    // while each is stored at its place.
    [[nodiscard]] std::size_t run_end(std::size_t n, std::size_t at) const {
        std::size_t end = n;
        for (std::size_t after = 1; stored(n + after, at, static_cast<std::ptrdiff_t>(after));
             ++after) {
            if (wanted_[n + after]) {
                end = n + after;
            }
        }
        return end;
    }

    const dump_tiles& dump_;
    std::span<const std::uint8_t> data_;
    std::vector<bool> wanted_;
};

void find_whole(const dump_tiles& dump, std::span<const std::uint8_t> data, search_result& result) {
    std::vector<bool> wanted(dump.tiles.size());
    for (std::size_t n = 0; n < dump.tiles.size(); ++n) {
        wanted[n] = result.findings[n] == tile_finding::nowhere;
    }
    const form_search<tile_bytes> search(dump, data, std::move(wanted));
    search.find_runs([&](std::size_t first, std::size_t last, std::size_t at) {
        if (last == first) {
            ++result.isolated;
        } else {
            result.runs.push_back({.first = first,
                                   .count = last - first + 1,
                                   .offset = at,
                                   .form = tile_form::whole});
        }
        const bool on_grid = at % tile_bytes == 0;
        for (std::size_t n = first; n <= last; ++n) {
            tile_finding& finding = result.findings[n];
            if (!search.wanted(n)) {
                continue;
            }
            if (on_grid) {
                finding = tile_finding::on_grid;
            } else if (finding == tile_finding::nowhere) {
                finding = tile_finding::off_grid;
            }
        }
    });
}

void find_one_bit(const dump_tiles& dump, std::span<const std::uint8_t> data,
                  search_result& result) {
    std::vector<bool> wanted(dump.tiles.size());
    for (std::size_t n = 0; n < dump.tiles.size(); ++n) {
        wanted[n] =
            result.findings[n] == tile_finding::nowhere && one_bit_form(dump.tiles[n]).has_value();
    }
    const form_search<plane_bytes> search(dump, data, std::move(wanted));
    search.find_runs([&](std::size_t first, std::size_t last, std::size_t at) {
        if (last == first) {
            ++result.isolated_one_bit;
            return;
        }
        result.runs.push_back(
            {.first = first, .count = last - first + 1, .offset = at, .form = tile_form::one_bit});
        for (std::size_t n = first; n <= last; ++n) {
            if (search.wanted(n)) {
                result.findings[n] = tile_finding::one_bit;
            }
        }
    });
}

}  // namespace

search_result find_tiles(const dump_tiles& dump, std::span<const std::uint8_t> data) {
    search_result result;
    result.findings.resize(dump.tiles.size(), tile_finding::nowhere);
    for (std::size_t n = 0; n < dump.tiles.size(); ++n) {
        if (is_blank(dump.tiles[n])) {
            result.findings[n] = tile_finding::blank;
        }
    }
    find_whole(dump, data, result);
    find_one_bit(dump, data, result);
    std::ranges::sort(result.runs, [](const tile_run& a, const tile_run& b) {
        return std::tie(a.first, a.offset, a.form) < std::tie(b.first, b.offset, b.form);
    });
    return result;
}
