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

// A tile found at a place: the place less the tile's own distance from the run's start, the
// same for every tile of a run; and the tile.
struct match {
    std::int64_t diagonal = 0;
    std::uint32_t tile = 0;

    friend bool operator<(const match& a, const match& b) {
        return std::tie(a.diagonal, a.tile) < std::tie(b.diagonal, b.tile);
    }
};

// Every place where one of `wanted`'s tiles is stored in `width` bytes.
template <std::size_t width>
[[nodiscard]] std::vector<match> matches_of(const dump_tiles& dump,
                                            std::span<const std::uint32_t> wanted,
                                            std::span<const std::uint8_t> data) {
    std::vector<tile_key<width>> keys;
    for (const std::uint32_t n : wanted) {
        const auto form = stored_form<width>(dump.tiles[n]);
        const auto same = std::ranges::find(keys, *form, &tile_key<width>::bytes);
        if (same != keys.end()) {
            same->tiles.push_back(n);
        } else {
            keys.push_back({.bytes = *form, .tiles = {n}});
        }
    }
    std::vector<match> found;
    if (keys.empty() || data.size() < width) {
        return found;
    }
    const key_table<width> table(std::move(keys));
    const std::size_t last = data.size() - width;
    for (std::size_t at = 0; at <= last; ++at) {
        if (const tile_key<width>* key = table.find(data.data() + at)) {
            for (const std::uint32_t n : key->tiles) {
                found.push_back({.diagonal = static_cast<std::int64_t>(at) -
                                             static_cast<std::int64_t>(n * width),
                                 .tile = n});
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Whether the tiles between `from` and `to` (both left out) are stored in their form at
// their places of the diagonal.
template <std::size_t width>
[[nodiscard]] bool stored_between(const dump_tiles& dump, std::span<const std::uint8_t> data,
                                  std::int64_t diagonal, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t n = from + 1; n < to; ++n) {
        const auto form = stored_form<width>(dump.tiles[n]);
        const auto at = static_cast<std::size_t>(diagonal + static_cast<std::int64_t>(n * width));
        if (!form || std::memcmp(form->data(), data.data() + at, width) != 0) {
            return false;
        }
    }
    return true;
}

// The matches joined into runs of one form, each given to `take` with its matches.
template <std::size_t width, typename take_run>
void join_runs(const dump_tiles& dump, std::span<const std::uint8_t> data,
               std::span<const match> found, take_run take) {
    for (std::size_t i = 0; i < found.size();) {
        std::size_t j = i;
        while (j + 1 < found.size() && found[j + 1].diagonal == found[i].diagonal &&
               stored_between<width>(dump, data, found[i].diagonal, found[j].tile,
                                     found[j + 1].tile)) {
            ++j;
        }
        take(found.subspan(i, j - i + 1));
        i = j + 1;
    }
}

[[nodiscard]] tile_run run_of(std::span<const match> joined, std::size_t width, tile_form form) {
    const match& first = joined.front();
    return {.first = first.tile,
            .count = joined.back().tile - first.tile + std::size_t{1},
            .offset = static_cast<std::uint64_t>(first.diagonal +
                                                 static_cast<std::int64_t>(first.tile * width)),
            .form = form};
}

[[nodiscard]] bool on_the_grid(std::int64_t diagonal) {
    return diagonal % static_cast<std::int64_t>(tile_bytes) == 0;
}

void find_whole(const dump_tiles& dump, std::span<const std::uint8_t> data, search_result& result) {
    std::vector<std::uint32_t> wanted;
    for (std::uint32_t n = 0; n < dump.tiles.size(); ++n) {
        if (result.findings[n] == tile_finding::nowhere) {
            wanted.push_back(n);
        }
    }
    const std::vector<match> found = matches_of<tile_bytes>(dump, wanted, data);
    join_runs<tile_bytes>(dump, data, found, [&](std::span<const match> joined) {
        if (joined.size() == 1) {
            ++result.isolated;
        } else {
            result.runs.push_back(run_of(joined, tile_bytes, tile_form::whole));
        }
        for (const match& m : joined) {
            tile_finding& finding = result.findings[m.tile];
            if (on_the_grid(m.diagonal)) {
                finding = tile_finding::on_grid;
            } else if (finding == tile_finding::nowhere) {
                finding = tile_finding::off_grid;
            }
        }
    });
}

void find_one_bit(const dump_tiles& dump, std::span<const std::uint8_t> data,
                  search_result& result) {
    std::vector<std::uint32_t> wanted;
    for (std::uint32_t n = 0; n < dump.tiles.size(); ++n) {
        if (result.findings[n] == tile_finding::nowhere && one_bit_form(dump.tiles[n])) {
            wanted.push_back(n);
        }
    }
    const std::vector<match> found = matches_of<plane_bytes>(dump, wanted, data);
    join_runs<plane_bytes>(dump, data, found, [&](std::span<const match> joined) {
        if (joined.size() == 1) {
            ++result.isolated_one_bit;
            return;
        }
        result.runs.push_back(run_of(joined, plane_bytes, tile_form::one_bit));
        for (const match& m : joined) {
            result.findings[m.tile] = tile_finding::one_bit;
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
