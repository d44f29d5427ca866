#include "tilefind/dump.hpp"

#include <algorithm>
#include <cstring>

namespace {

[[nodiscard]] bool is_uniform(std::span<const std::uint8_t> plane) {
    const std::uint8_t first = plane.front();
    return (first == 0x00 || first == 0xFF) &&
           std::ranges::all_of(plane, [first](std::uint8_t b) { return b == first; });
}

}  // namespace

bool is_dump_size(std::uint64_t size) {
    return size == both_tables_size || size == one_table_size || size == whole_ppu_size;
}

dump_tiles tiles_of(std::span<const std::uint8_t> dump, bool second_table) {
    const std::span<const std::uint8_t> tables =
        dump.first(std::min<std::size_t>(dump.size(), static_cast<std::size_t>(both_tables_size)));
    dump_tiles found{.tiles = {}, .base = second_table ? second_table_address : 0};
    found.tiles.resize(tables.size() / tile_bytes);
    for (std::size_t n = 0; n < found.tiles.size(); ++n) {
        std::memcpy(found.tiles[n].data(), tables.subspan(n * tile_bytes).data(), tile_bytes);
    }
    return found;
}

bool is_blank(const dump_tile& t) {
    const std::span<const std::uint8_t> bytes(t);
    return is_uniform(bytes.first(plane_bytes)) && is_uniform(bytes.subspan(plane_bytes));
}

std::optional<std::array<std::uint8_t, plane_bytes>> one_bit_form(const dump_tile& t) {
    const std::span<const std::uint8_t> bytes(t);
    const auto plane_0 = bytes.first<plane_bytes>();
    const auto plane_1 = bytes.subspan<plane_bytes, plane_bytes>();
    const bool empty = std::ranges::all_of(plane_1, [](std::uint8_t b) { return b == 0; });
    if (!empty && !std::ranges::equal(plane_0, plane_1)) {
        return std::nullopt;
    }
    std::array<std::uint8_t, plane_bytes> form{};
    std::ranges::copy(plane_0, form.begin());
    return form;
}
