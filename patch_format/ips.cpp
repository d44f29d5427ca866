#include "ips.hpp"

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>

#include "patch_format/byte_scan.hpp"

namespace ips {

namespace {

// A record to write: `length` bytes of the edited image from `offset`, or as a run, that
// many copies of one byte.
struct piece {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool run = false;

    [[nodiscard]] std::size_t end() const { return offset + length; }
};

// Stretches closer than this are written as one record: the bytes between cost no more
// than the header of another.
constexpr std::size_t merged_gap = record_header_size;

// The bytes of `edited` that differ from `original`, bytes past its end included, as
// stretches [begin, end); stretches closer than merged_gap are joined.
std::vector<piece> changed_stretches(std::span<const std::uint8_t> original,
                                     std::span<const std::uint8_t> edited) {
    std::vector<piece> stretches;
    const std::size_t common = std::min(original.size(), edited.size());
    std::size_t at = 0;
    const auto add = [&](std::size_t begin, std::size_t end) {
        if (!stretches.empty() && begin - stretches.back().end() < merged_gap) {
            stretches.back().length = end - stretches.back().offset;
        } else {
            stretches.push_back({begin, end - begin, false});
        }
    };
    while (at < common) {
        const std::size_t begin =
            byte_scan::first_difference(original.data(), edited.data(), at, common);
        if (begin == common) {
            break;
        }
        const std::size_t end =
            byte_scan::first_agreement(original.data(), edited.data(), begin, common);
        add(begin, end);
        at = end;
    }
    if (edited.size() > common) {
        add(common, edited.size());
    }
    return stretches;
}

std::size_t run_length(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t end) {
    std::size_t i = from + 1;
    while (i < end && bytes[i] == bytes[from]) {
        ++i;
    }
    return i - from;
}

// Splits a stretch into byte records and run records, a run where it is shorter that way:
// a run record costs 8 bytes, and each record of bytes around it 5 more.
void add_records(std::span<const std::uint8_t> edited, const piece& stretch,
                 std::vector<piece>& pieces) {
    const std::size_t end = stretch.end();
    std::size_t bytes_from = stretch.offset;
    std::size_t at = stretch.offset;
    const auto add_bytes = [&](std::size_t until) {
        for (std::size_t from = bytes_from; from < until; from += longest_record) {
            pieces.push_back({from, std::min(longest_record, until - from), false});
        }
    };
    while (at < end) {
        const std::size_t length = run_length(edited, at, end);
        const bool bytes_before = at > bytes_from;
        const bool bytes_after = at + length < end;
        const std::size_t worth = run_record_size - record_header_size +
                                  (bytes_before ? record_header_size : 0) +
                                  (bytes_after ? record_header_size : 0);
        if (length > worth) {
            add_bytes(at);
            for (std::size_t from = at; from < at + length; from += longest_run) {
                pieces.push_back({from, std::min(longest_run, at + length - from), true});
            }
            bytes_from = at + length;
        }
        at += length;
    }
    add_bytes(end);
}

// No record may start where its offset reads as the end marker: such a record starts a
// byte earlier, taking that byte of the edited image along, and the record before it, if
// it reaches that byte, ends a byte earlier. A run keeps its place after two bytes of its
// own.
void keep_clear_of_end_marker(std::vector<piece>& pieces) {
    const auto at_marker = std::find_if(
        pieces.begin(), pieces.end(), [](const piece& p) { return p.offset == end_marker_offset; });
    if (at_marker == pieces.end()) {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(at_marker - pieces.begin());
    std::vector<piece> fixed(pieces.begin(), at_marker);
    if (!fixed.empty() && fixed.back().end() > end_marker_offset - 1) {
        if (--fixed.back().length == 0) {
            fixed.pop_back();
        }
    }
    piece moved = pieces[index];
    if (moved.run) {
        // Two bytes from the byte before, then the rest of the run.
        fixed.push_back({end_marker_offset - 1, 2, false});
        if (moved.length > 1) {
            fixed.push_back({end_marker_offset + 1, moved.length - 1, true});
        }
    } else {
        moved.offset = end_marker_offset - 1;
        ++moved.length;
        if (moved.length > longest_record) {
            fixed.push_back({moved.offset, longest_record, false});
            fixed.push_back({moved.offset + longest_record, moved.length - longest_record, false});
        } else {
            fixed.push_back(moved);
        }
    }
    fixed.insert(fixed.end(), pieces.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                 pieces.end());
    pieces = std::move(fixed);
}

void put_big_endian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = bytes; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint32_t big_endian_at(std::span<const std::uint8_t> bytes, std::size_t at,
                            std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value << 8U | bytes[at + i];
    }
    return value;
}

void write_patch(std::span<const std::uint8_t> edited, const std::vector<piece>& pieces,
                 std::optional<std::size_t> truncate_to, std::vector<std::uint8_t>& patch) {
    std::size_t size = header.size() + end_marker.size() + (truncate_to ? size_bytes : 0);
    for (const piece& p : pieces) {
        size += p.run ? run_record_size : record_header_size + p.length;
    }
    patch.assign(header.begin(), header.end());
    patch.reserve(size);
    for (const piece& p : pieces) {
        put_big_endian(patch, p.offset, 3);
        if (p.run) {
            put_big_endian(patch, 0, 2);
            put_big_endian(patch, p.length, 2);
            patch.push_back(edited[p.offset]);
        } else {
            put_big_endian(patch, p.length, 2);
            const auto from = edited.begin() + static_cast<std::ptrdiff_t>(p.offset);
            patch.insert(patch.end(), from, from + static_cast<std::ptrdiff_t>(p.length));
        }
    }
    patch.insert(patch.end(), end_marker.begin(), end_marker.end());
    if (truncate_to) {
        put_big_endian(patch, *truncate_to, size_bytes);
    }
}

// A record as read, with where its bytes are in the patch.
struct record {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool run = false;
    std::uint8_t value = 0;
    std::size_t data_at = 0;
};

// Reads every record and the end; records are checked, nothing is written.
patch_error read_records(std::span<const std::uint8_t> patch, std::vector<record>& records,
                         patch_facts& facts, std::uint64_t limit) {
    std::size_t at = header.size();
    const auto left = [&](std::size_t bytes) { return patch.size() - at >= bytes; };
    while (true) {
        facts.failed_at = at;
        if (!left(end_marker.size())) {
            return patch_error::ips_cut_short;
        }
        if (std::equal(end_marker.begin(), end_marker.end(),
                       patch.begin() + static_cast<std::ptrdiff_t>(at))) {
            at += end_marker.size();
            break;
        }
        if (!left(record_header_size)) {
            return patch_error::ips_cut_short;
        }
        record r;
        r.offset = big_endian_at(patch, at, 3);
        r.length = big_endian_at(patch, at + 3, 2);
        at += record_header_size;
        if (r.length == 0) {
            if (!left(run_record_size - record_header_size)) {
                return patch_error::ips_cut_short;
            }
            r.run = true;
            r.length = big_endian_at(patch, at, 2);
            r.value = patch[at + 2];
            at += run_record_size - record_header_size;
            if (r.length == 0) {
                return patch_error::ips_empty_run;
            }
            ++facts.run_records;
        } else {
            if (!left(r.length)) {
                return patch_error::ips_cut_short;
            }
            r.data_at = at;
            at += r.length;
        }
        if (r.offset + r.length > limit) {
            return patch_error::ips_record_out_of_reach;
        }
        records.push_back(r);
        ++facts.records;
    }
    facts.failed_at = at;
    if (patch.size() - at == size_bytes) {
        facts.truncated_to = big_endian_at(patch, at, size_bytes);
    } else if (patch.size() != at) {
        return patch_error::ips_bytes_after_end;
    }
    return patch_error::none;
}

// Whether the bytes the original keeps in [from, to) of the result are those expected:
// its own, and zeros where a record past its end left a gap.
bool kept_bytes_agree(std::span<const std::uint8_t> original,
                      std::span<const std::uint8_t> expected, std::size_t from, std::size_t to) {
    const std::size_t own = std::clamp(original.size(), from, to);
    return std::equal(original.begin() + static_cast<std::ptrdiff_t>(from),
                      original.begin() + static_cast<std::ptrdiff_t>(own),
                      expected.begin() + static_cast<std::ptrdiff_t>(from)) &&
           std::all_of(expected.begin() + static_cast<std::ptrdiff_t>(own),
                       expected.begin() + static_cast<std::ptrdiff_t>(to),
                       [](std::uint8_t byte) { return byte == 0; });
}

// Whether a record's bytes, up to `size`, are those expected.
bool record_agrees(std::span<const std::uint8_t> patch, const record& r,
                   std::span<const std::uint8_t> expected, std::size_t size) {
    const std::size_t length = std::min(r.length, size - std::min(size, r.offset));
    if (length == 0) {
        return true;
    }
    const auto at = expected.begin() + static_cast<std::ptrdiff_t>(r.offset);
    if (r.run) {
        return std::all_of(at, at + static_cast<std::ptrdiff_t>(length),
                           [&](std::uint8_t byte) { return byte == r.value; });
    }
    const auto from = patch.begin() + static_cast<std::ptrdiff_t>(r.data_at);
    return std::equal(from, from + static_cast<std::ptrdiff_t>(length), at);
}

}  // namespace

patch_error make(std::span<const std::uint8_t> original, std::span<const std::uint8_t> edited,
                 std::vector<std::uint8_t>& patch) {
    try {
        const std::vector<piece> stretches = changed_stretches(original, edited);
        if (!stretches.empty() && stretches.back().end() > reach) {
            return patch_error::ips_change_out_of_reach;
        }
        std::optional<std::size_t> truncate_to;
        if (edited.size() < original.size()) {
            if (edited.size() >= reach) {
                return patch_error::ips_size_out_of_reach;
            }
            truncate_to = edited.size();
        }
        std::vector<piece> pieces;
        for (const piece& stretch : stretches) {
            add_records(edited, stretch, pieces);
        }
        keep_clear_of_end_marker(pieces);
        write_patch(edited, pieces, truncate_to, patch);
    } catch (const std::bad_alloc&) {
        return patch_error::out_of_memory;
    } catch (const std::length_error&) {
        return patch_error::out_of_memory;
    }
    return patch_error::none;
}

namespace {

// The patch's records, checked against the file and `limit`, and the size of the output
// before any truncation: the original's, or the end of the record that reaches furthest.
patch_error read_patch(std::span<const std::uint8_t> patch, std::size_t original_size,
                       std::uint64_t limit, std::vector<record>& records, patch_facts& facts,
                       std::size_t& size) {
    if (patch.size() < header.size() || !std::equal(header.begin(), header.end(), patch.begin())) {
        return patch_error::not_a_patch;
    }
    if (const patch_error error = read_records(patch, records, facts, limit);
        error != patch_error::none) {
        return error;
    }
    size = original_size;
    for (const record& r : records) {
        size = std::max(size, r.offset + r.length);
    }
    if (facts.truncated_to && *facts.truncated_to > size) {
        return patch_error::ips_truncation_past_end;
    }
    return patch_error::none;
}

}  // namespace

patch_error apply(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> original,
                  std::vector<std::uint8_t>& output, patch_facts& facts, std::uint64_t limit) {
    facts = {};
    facts.kind = patch_kind::ips;
    output.clear();
    try {
        std::vector<record> records;
        std::size_t size = 0;
        if (const patch_error error =
                read_patch(patch, original.size(), std::min(limit, reach), records, facts, size);
            error != patch_error::none) {
            return error;
        }
        // The gap between the end of the original and a record past it stays zero.
        output.reserve(size);
        output.assign(original.begin(), original.end());
        output.resize(size, 0);
        for (const record& r : records) {
            const auto to = output.begin() + static_cast<std::ptrdiff_t>(r.offset);
            if (r.run) {
                std::fill_n(to, r.length, r.value);
            } else {
                const auto from = patch.begin() + static_cast<std::ptrdiff_t>(r.data_at);
                std::copy(from, from + static_cast<std::ptrdiff_t>(r.length), to);
            }
        }
        if (facts.truncated_to) {
            output.resize(*facts.truncated_to);
        }
    } catch (const std::bad_alloc&) {
        output.clear();
        return patch_error::out_of_memory;
    } catch (const std::length_error&) {
        output.clear();
        return patch_error::out_of_memory;
    }
    return patch_error::none;
}

patch_error check_gives(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> original,
                        std::span<const std::uint8_t> expected) {
    patch_facts facts;
    std::vector<record> records;
    std::size_t size = 0;
    if (const patch_error error = read_patch(patch, original.size(), reach, records, facts, size);
        error != patch_error::none) {
        return error;
    }
    size = facts.truncated_to.value_or(size);
    if (size != expected.size()) {
        return patch_error::not_reproduced;
    }
    // Records in order and apart, as make writes them, are compared where they lie; any
    // others are applied whole.
    const bool apart =
        std::adjacent_find(records.begin(), records.end(), [](const record& a, const record& b) {
            return b.offset < a.offset + a.length;
        }) == records.end();
    if (!apart) {
        std::vector<std::uint8_t> output;
        const patch_error error = apply(patch, original, output, facts);
        return error != patch_error::none ||
                       !std::equal(output.begin(), output.end(), expected.begin(), expected.end())
                   ? patch_error::not_reproduced
                   : patch_error::none;
    }
    std::size_t at = 0;
    for (const record& r : records) {
        if (!kept_bytes_agree(original, expected, std::min(at, size), std::min(r.offset, size)) ||
            !record_agrees(patch, r, expected, size)) {
            return patch_error::not_reproduced;
        }
        at = r.offset + r.length;
    }
    return kept_bytes_agree(original, expected, std::min(at, size), size)
               ? patch_error::none
               : patch_error::not_reproduced;
}

}  // namespace ips
