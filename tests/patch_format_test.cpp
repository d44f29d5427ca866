// The patch module on images in memory: the BPS number at its boundaries, the IPS records
// a creator may and may not write, the copies the BPS creator finds, every refusal of both
// readers, and round trips on generated images checked with the tests' own readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "model/bps_reader.hpp"
#include "model/ips_reader.hpp"
#include "model/rom_images.hpp"
#include "patch_format/bps.hpp"
#include "patch_format/checksum.hpp"
#include "patch_format/ips.hpp"
#include "patch_format/patch_format.hpp"
#include "unit_support.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::size_t end_marker_offset = 0x454F46;
constexpr std::size_t sixteen_mib = 0x1000000;
constexpr std::size_t tile = 16;
constexpr std::size_t page = 8192;
constexpr std::size_t bank = 16384;

// A small deterministic generator, so that every run meets the same bytes.
class random_bytes {
  public:
    explicit random_bytes(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 1103515245U + 12345U;
        return state_ >> 8;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }
    std::size_t below(std::size_t limit) { return next() % limit; }
    bytes block(std::size_t size) {
        bytes out(size);
        for (auto& b : out) {
            b = byte();
        }
        return out;
    }

  private:
    std::uint32_t state_;
};

bytes with_bytes(bytes image, std::size_t at, const bytes& new_bytes) {
    if (image.size() < at + new_bytes.size()) {
        image.resize(at + new_bytes.size());
    }
    std::copy(new_bytes.begin(), new_bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
}

bytes flipped(bytes image, std::size_t at) {
    image.at(at) ^= 0xFF;
    return image;
}

bytes made(patch_kind kind, const bytes& original, const bytes& edited) {
    bytes patch;
    const patch_error error =
        make_patch(kind, original, edited, crc32_of(original), crc32_of(edited), patch);
    EXPECT_EQ(error, patch_error::none) << patch_error_text(error);
    return patch;
}

// Applies with the module's reader and with the tests' own; both must give `edited`.
testing::AssertionResult applies(const bytes& patch, const bytes& original, const bytes& edited) {
    bytes output;
    patch_facts facts;
    const patch_error error = apply_patch(patch, original, crc32_of(original), output, facts);
    if (error != patch_error::none) {
        return testing::AssertionFailure() << "refused: " << patch_error_text(error);
    }
    if (output != edited) {
        return testing::AssertionFailure() << "the module's reader gives another image";
    }
    const std::string model_refusal = kind_of_patch(patch) == patch_kind::ips
                                          ? model::read_ips(patch, original).refusal
                                          : model::read_bps(patch, original).refusal;
    if (!model_refusal.empty()) {
        return testing::AssertionFailure() << "the model refuses it: " << model_refusal;
    }
    const bytes model_output = kind_of_patch(patch) == patch_kind::ips
                                   ? model::read_ips(patch, original).output
                                   : model::read_bps(patch, original).output;
    if (model_output != edited) {
        return testing::AssertionFailure() << "the model gives another image";
    }
    return testing::AssertionSuccess();
}

// --- The BPS number ----------------------------------------------------------------------

TEST(bps_number, has_one_spelling_at_each_boundary) {
    const struct {
        std::uint64_t value;
        bytes spelt;
    } cases[] = {
        {0, {0x80}},
        {127, {0xFF}},
        {128, {0x00, 0x80}},
        {16511, {0x7F, 0xFF}},
        {16512, {0x00, 0x00, 0x80}},
        {std::uint64_t{1} << 32, {0x00, 0x7F, 0x7E, 0x7E, 0x8E}},
        {~std::uint64_t{0}, {0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        bytes written;
        bps::put_number(written, c.value);
        EXPECT_EQ(written, c.spelt);
        EXPECT_EQ(bps::number_size(c.value), c.spelt.size());
        bytes model_written;
        model::put_bps_number(model_written, c.value);
        EXPECT_EQ(model_written, c.spelt);

        bytes followed = c.spelt;
        followed.push_back(0x55);
        std::size_t at = 0;
        std::uint64_t read = 0;
        EXPECT_EQ(bps::read_number(followed, at, followed.size(), read), patch_error::none);
        EXPECT_EQ(read, c.value);
        EXPECT_EQ(at, c.spelt.size());
    }
}

TEST(bps_number, refuses_one_cut_short_or_past_64_bits) {
    const struct {
        const char* name;
        bytes spelt;
        patch_error error;
    } cases[] = {
        {"nothing", {}, patch_error::bps_cut_short},
        {"no last byte", {0x00, 0x7F}, patch_error::bps_cut_short},
        {"2^64",
         {0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81},
         patch_error::bps_number_too_large},
        {"eleven bytes", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, patch_error::bps_number_too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t at = 0;
        std::uint64_t read = 0;
        EXPECT_EQ(bps::read_number(c.spelt, at, c.spelt.size(), read), c.error);
    }
}

// --- Checksums ---------------------------------------------------------------------------

// zlib's CRC-32 of bytes anywhere in memory, the reference the library's must equal.
std::uint32_t zlib_crc32(std::span<const std::uint8_t> in) {
    return static_cast<std::uint32_t>(crc32_z(0, in.data(), in.size()));
}

// The library's CRC-32 takes other code for short buffers, for each length modulo its
// block and for each alignment of the start, so every one of them is held to zlib's.
TEST(crc32, is_zlibs_at_every_length_and_every_alignment) {
    constexpr std::size_t alignments = 64;
    constexpr std::size_t longest_short = 300;
    constexpr std::size_t megabytes = 3 * 1024 * 1024 + 5;
    random_bytes random(29);
    const bytes memory = random.block(megabytes + alignments);
    for (std::size_t offset = 0; offset < alignments; ++offset) {
        SCOPED_TRACE(offset);
        const std::span<const std::uint8_t> from(memory.data() + offset, memory.size() - offset);
        for (std::size_t length = 0; length <= longest_short; ++length) {
            ASSERT_EQ(crc32_of(from.first(length)), zlib_crc32(from.first(length))) << length;
        }
        ASSERT_EQ(crc32_of(from.first(megabytes)), zlib_crc32(from.first(megabytes)));
    }
}

TEST(image_sums, join_the_header_and_the_data_as_zlib_computes_the_whole) {
    random_bytes random(30);
    const bytes memory = random.block(3 * 1024 * 1024 + 64);
    for (const std::size_t offset : std::array<std::size_t, 5>{0, 1, 7, 31, 63}) {
        SCOPED_TRACE(offset);
        const std::span<const std::uint8_t> image(memory.data() + offset, memory.size() - 64);
        const image_sums sums = sums_of(image);
        EXPECT_EQ(sums.whole, zlib_crc32(image));
        EXPECT_EQ(sums.data, zlib_crc32(image.subspan(16)));
    }
}

TEST(image_sums, give_the_whole_file_and_the_data_behind_the_header) {
    const bytes image = model::complete_rom(2, 1);
    const image_sums sums = sums_of(image);
    EXPECT_EQ(sums.size, image.size());
    EXPECT_EQ(sums.whole, model::crc32_model(image));
    EXPECT_EQ(sums.data_size, image.size() - 16);
    EXPECT_EQ(sums.data, model::crc32_model(bytes(image.begin() + 16, image.end())));
    const image_sums short_sums = sums_of(bytes{'N', 'E', 'S', 0x1A, 1});
    EXPECT_EQ(short_sums.data_size, 0U);
    EXPECT_EQ(short_sums.data, 0U);
    EXPECT_EQ(short_sums.whole, model::crc32_model(bytes{'N', 'E', 'S', 0x1A, 1}));
}

// --- Kinds ---------------------------------------------------------------------------------

TEST(patch_kinds, come_from_the_first_bytes_and_the_extension_in_any_case) {
    EXPECT_EQ(kind_of_patch(bytes{'P', 'A', 'T', 'C', 'H'}), patch_kind::ips);
    EXPECT_EQ(kind_of_patch(bytes{'B', 'P', 'S', '1', 0}), patch_kind::bps);
    EXPECT_EQ(kind_of_patch(bytes{'P', 'A', 'T', 'C'}), std::nullopt);
    EXPECT_EQ(kind_of_patch(bytes{'U', 'P', 'S', '1'}), std::nullopt);
    EXPECT_EQ(kind_of_name("GAME.IPS"), patch_kind::ips);
    EXPECT_EQ(kind_of_name("game.ips"), patch_kind::ips);
    EXPECT_EQ(kind_of_name("a/b.Bps"), patch_kind::bps);
    EXPECT_EQ(kind_of_name("GAME.UPS"), std::nullopt);
    EXPECT_EQ(kind_of_name("IPS"), std::nullopt);
    EXPECT_EQ(kind_of_name(".ipsx"), std::nullopt);
}

// --- Making IPS ----------------------------------------------------------------------------

std::vector<model::ips_record> records_of(const bytes& patch, const bytes& original) {
    return model::read_ips(patch, original).records;
}

TEST(ips_make, never_starts_a_record_where_its_offset_reads_as_the_end_marker) {
    // Data past the pages, so that the offset lies within the image.
    const bytes original = model::make_rom(2, 1, end_marker_offset + 70000, 3);
    random_bytes random(5);
    const struct {
        const char* name;
        bytes edited;
    } cases[] = {
        {"one byte there", flipped(original, end_marker_offset)},
        {"a run from there", with_bytes(original, end_marker_offset, bytes(100, 0xAA))},
        {"bytes from there", with_bytes(original, end_marker_offset, random.block(40))},
        {"a record split there",
         with_bytes(original, end_marker_offset - 65535, random.block(65545))},
        {"a run up to there, then bytes",
         with_bytes(with_bytes(original, end_marker_offset - 30, bytes(30, 0x11)),
                    end_marker_offset, random.block(3))},
        {"a record of 65535 bytes from there",
         with_bytes(original, end_marker_offset, random.block(65535))},
        {"a run split there", with_bytes(original, end_marker_offset - 65535, bytes(65545, 0x22))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bytes patch = made(patch_kind::ips, original, c.edited);
        EXPECT_TRUE(applies(patch, original, c.edited));
        for (const model::ips_record& r : records_of(patch, original)) {
            EXPECT_NE(r.offset, end_marker_offset);
            EXPECT_LE(r.length, 65535U);
        }
    }
}

TEST(ips_make, splits_records_at_65535_bytes_and_writes_runs_where_shorter) {
    const bytes original = model::make_rom(8, 0, 8 * bank, 1);
    random_bytes random(7);
    const bytes long_change = with_bytes(original, 1000, random.block(200000));
    const auto long_records = records_of(made(patch_kind::ips, original, long_change), original);
    ASSERT_EQ(long_records.size(), 4U);
    EXPECT_EQ(long_records[0].length, 65535U);
    EXPECT_EQ(long_records[3].length, 200000U - 3 * 65535U);

    const bytes run = with_bytes(original, 1000, bytes(100000, 0xAA));
    const bytes run_patch = made(patch_kind::ips, original, run);
    const auto run_records = records_of(run_patch, original);
    ASSERT_EQ(run_records.size(), 2U);  // 65535 + 34465 copies of one byte
    EXPECT_TRUE(run_records[0].run && run_records[1].run);
    EXPECT_EQ(run_patch.size(), 5U + 2 * 8 + 3);

    // Three equal bytes amid changed ones are cheaper as bytes than as a run.
    const bytes short_run = with_bytes(original, 1000, {1, 2, 3, 9, 9, 9, 4, 5, 6});
    const auto short_records = records_of(made(patch_kind::ips, original, short_run), original);
    ASSERT_EQ(short_records.size(), 1U);
    EXPECT_FALSE(short_records[0].run);

    // Changes closer than a record's header are written as one record.
    const bytes near = flipped(flipped(original, 2000), 2004);
    EXPECT_EQ(records_of(made(patch_kind::ips, original, near), original).size(), 1U);
    const bytes apart = flipped(flipped(original, 2000), 2006);
    EXPECT_EQ(records_of(made(patch_kind::ips, original, apart), original).size(), 2U);
}

TEST(ips_make, truncates_a_shorter_image_and_grows_a_longer_one) {
    const bytes original = model::complete_rom(2, 1, 4);
    const bytes shorter(original.begin(), original.end() - 1000);
    const bytes shorter_patch = made(patch_kind::ips, original, shorter);
    EXPECT_TRUE(applies(shorter_patch, original, shorter));
    EXPECT_EQ(model::read_ips(shorter_patch, original).truncated_to, shorter.size());
    EXPECT_TRUE(records_of(shorter_patch, original).empty());

    bytes longer = original;
    longer.resize(original.size() + page, 0);  // zeros past the end still need a record
    const bytes longer_patch = made(patch_kind::ips, original, longer);
    EXPECT_TRUE(applies(longer_patch, original, longer));
    EXPECT_EQ(model::read_ips(longer_patch, original).truncated_to, std::nullopt);

    const bytes same_patch = made(patch_kind::ips, original, original);
    EXPECT_EQ(same_patch, (bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F'}));
}

TEST(ips_make, refuses_what_ips_cannot_say) {
    const bytes original = model::make_rom(2, 1, sixteen_mib, 2);
    bytes past = original;
    past.back() ^= 0x01;  // the image is 16 bytes past 16 MiB
    bytes patch{1, 2, 3};
    EXPECT_EQ(
        make_patch(patch_kind::ips, original, past, crc32_of(original), crc32_of(past), patch),
        patch_error::ips_change_out_of_reach);
    EXPECT_TRUE(patch.empty());
    const bytes shorter(original.begin(), original.end() - 8);
    EXPECT_EQ(make_patch(patch_kind::ips, original, shorter, crc32_of(original), crc32_of(shorter),
                         patch),
              patch_error::ips_size_out_of_reach);
    // The last byte within reach is not refused.
    bytes within = original;
    within[sixteen_mib - 1] ^= 0x01;
    EXPECT_TRUE(applies(made(patch_kind::ips, original, within), original, within));
    // Nor is BPS.
    EXPECT_TRUE(applies(made(patch_kind::bps, original, past), original, past));
}

// --- Reading IPS ---------------------------------------------------------------------------

using model::ips_of;
const bytes& eof = model::ips_eof;

TEST(ips_apply, refuses_every_damaged_patch_before_writing_anything) {
    const bytes original(100, 0x33);
    const struct {
        const char* name;
        bytes patch;
        patch_error error;
    } cases[] = {
        {"not a patch", {'P', 'A', 'T', 'C'}, patch_error::not_a_patch},
        {"no end marker", ips_of({}), patch_error::ips_cut_short},
        {"a record cut in its header", ips_of({{0, 0, 1, 0}}), patch_error::ips_cut_short},
        {"a record cut in its bytes", ips_of({{0, 0, 1, 0, 4, 1, 2}}), patch_error::ips_cut_short},
        {"a run record cut short", ips_of({{0, 0, 1, 0, 0, 0, 4}}), patch_error::ips_cut_short},
        {"a run of length 0", ips_of({{0, 0, 1, 0, 0, 0, 0, 9}, eof}), patch_error::ips_empty_run},
        {"a record past 16 MiB", ips_of({{0xFF, 0xFF, 0xFF, 0, 2, 1, 2}, eof}),
         patch_error::ips_record_out_of_reach},
        {"a run past 16 MiB", ips_of({{0xFF, 0xFF, 0x00, 0, 0, 1, 1, 7}, eof}),
         patch_error::ips_record_out_of_reach},
        {"a byte after the end", ips_of({eof, {1}}), patch_error::ips_bytes_after_end},
        {"two bytes after the end", ips_of({eof, {1, 2}}), patch_error::ips_bytes_after_end},
        {"four bytes after the end", ips_of({eof, {0, 0, 1, 2}}), patch_error::ips_bytes_after_end},
        {"a record at the end marker's offset", ips_of({{0x45, 0x4F, 0x46, 0, 1, 9}, eof}),
         patch_error::ips_bytes_after_end},
        {"a truncation past the end", ips_of({eof, {0, 0, 101}}),
         patch_error::ips_truncation_past_end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes output{1};
        patch_facts facts;
        EXPECT_EQ(apply_patch(c.patch, original, crc32_of(original), output, facts), c.error);
        EXPECT_TRUE(output.empty());
        EXPECT_FALSE(model::read_ips(c.patch, original).refusal.empty());
    }
}

TEST(ips_apply, writes_records_runs_gaps_and_truncation) {
    const bytes original(10, 0x33);
    bytes output;
    patch_facts facts;
    const bytes patch =
        ips_of({{0, 0, 2, 0, 2, 7, 8}, {0, 0, 4, 0, 0, 0, 3, 9}, {0, 0, 14, 0, 1, 5}, eof});
    ASSERT_EQ(apply_patch(patch, original, crc32_of(original), output, facts), patch_error::none);
    EXPECT_EQ(output, (bytes{0x33, 0x33, 7, 8, 9, 9, 9, 0x33, 0x33, 0x33, 0, 0, 0, 0, 5}));
    EXPECT_EQ(facts.records, 3U);
    EXPECT_EQ(facts.run_records, 1U);
    const bytes truncating = ips_of({{0, 0, 2, 0, 1, 7}, eof, {0, 0, 4}});
    ASSERT_EQ(apply_patch(truncating, original, crc32_of(original), output, facts),
              patch_error::none);
    EXPECT_EQ(output, (bytes{0x33, 0x33, 7, 0x33}));
    EXPECT_EQ(facts.truncated_to, 4U);
}

// The check a made patch passes before it is written: applied, compared where it lies.
TEST(ips_check_gives, takes_only_the_patch_that_gives_the_image) {
    const bytes original(10, 0x33);
    const bytes records = ips_of({{0, 0, 2, 0, 2, 7, 8}, {0, 0, 14, 0, 0, 0, 2, 9}, eof});
    const bytes given{0x33, 0x33, 7, 8, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0, 0, 0, 0, 9, 9};
    const bytes overlapping = ips_of({{0, 0, 2, 0, 2, 1, 1}, {0, 0, 2, 0, 2, 7, 8}, eof});
    const bytes truncating = ips_of({{0, 0, 2, 0, 1, 7}, eof, {0, 0, 4}});
    const struct {
        const char* name;
        bytes patch;
        bytes expected;
        patch_error error;
    } cases[] = {
        {"records, a gap and a run", records, given, patch_error::none},
        {"a byte of a record", records, flipped(given, 3), patch_error::not_reproduced},
        {"a byte of the run", records, flipped(given, 15), patch_error::not_reproduced},
        {"a byte of the gap", records, flipped(given, 11), patch_error::not_reproduced},
        {"a kept byte", records, flipped(given, 5), patch_error::not_reproduced},
        {"another size", records, bytes(given.begin(), given.end() - 1),
         patch_error::not_reproduced},
        {"records over records",
         overlapping,
         {0x33, 0x33, 7, 8, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33},
         patch_error::none},
        {"records over records, otherwise",
         overlapping,
         {0x33, 0x33, 1, 1, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33},
         patch_error::not_reproduced},
        {"truncated", truncating, {0x33, 0x33, 7, 0x33}, patch_error::none},
        {"damaged", ips_of({{0, 0, 2, 0, 0, 0, 0, 1}, eof}), original, patch_error::ips_empty_run},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ips::check_gives(c.patch, original, c.expected), c.error);
        // The same verdict as the reader's.
        bytes output;
        patch_facts facts;
        const patch_error applied = apply_patch(c.patch, original, 0, output, facts);
        EXPECT_EQ(applied == patch_error::none && output == c.expected,
                  c.error == patch_error::none);
    }
}

// --- Reading BPS ---------------------------------------------------------------------------

bytes numbers(std::initializer_list<std::uint64_t> values) {
    bytes out;
    for (const std::uint64_t v : values) {
        model::put_bps_number(out, v);
    }
    return out;
}

bytes joined(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The number that starts an action, as the format spells it.
std::uint64_t act(unsigned kind, std::uint64_t length) {
    return (length - 1) << 2 | kind;
}

TEST(bps_apply, refuses_every_damaged_or_hostile_patch_before_writing_anything) {
    random_bytes random(11);
    const bytes source = random.block(64);
    const bytes target = random.block(32);
    const std::uint32_t s = model::crc32_model(source);
    const std::uint32_t t = model::crc32_model(target);
    const auto patch_of = [&](std::uint64_t target_size, const bytes& actions) {
        return model::bps_patch(source.size(), target_size, actions, s, t);
    };
    const bytes good = patch_of(32, joined({numbers({act(1, 32)}), target}));
    const auto with_metadata = [&](std::uint64_t size) {
        bytes p{'B', 'P', 'S', '1'};
        const bytes n = numbers({64, 32, size});
        p.insert(p.end(), n.begin(), n.end());
        model::put_le32(p, s);
        model::put_le32(p, t);
        model::put_le32(p, model::crc32_model(p));
        return p;
    };
    bytes other_source = source;
    other_source[5] ^= 1;
    const struct {
        const char* name;
        bytes patch;
        bytes source;
        patch_error error;
    } cases[] = {
        {"not a patch",
         {'B', 'P', 'S', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         source,
         patch_error::not_a_patch},
        {"shorter than its checksums",
         {'B', 'P', 'S', '1', 0x80, 0x80, 0x80},
         source,
         patch_error::bps_cut_short},
        {"a byte changed", flipped(good, 10), source, patch_error::bps_patch_crc},
        {"its last byte changed", flipped(good, good.size() - 1), source,
         patch_error::bps_patch_crc},
        {"cut short", bytes(good.begin(), good.end() - 1), source, patch_error::bps_patch_crc},
        {"another size of original", good, bytes(source.begin(), source.end() - 16),
         patch_error::bps_source_size},
        {"another original", good, other_source, patch_error::bps_source_crc},
        {"an enormous target", patch_of(std::uint64_t{1} << 40, numbers({act(3, 5)})), source,
         patch_error::bps_target_too_large},
        {"a size past 64 bits", model::bps_patch(0, 0, {}, s, t), source,
         patch_error::bps_source_size},
        {"a number past 64 bits",
         patch_of(32, bytes{0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81}), source,
         patch_error::bps_number_too_large},
        {"a number cut by the checksums", patch_of(32, bytes{0x00}), source,
         patch_error::bps_cut_short},
        {"a TargetRead into the checksums", patch_of(32, joined({numbers({act(1, 32)}), {1, 2}})),
         source, patch_error::bps_cut_short},
        {"a SourceRead past the source", patch_of(65, numbers({act(0, 65)})), source,
         patch_error::bps_read_past_source},
        {"a SourceRead past the source after a TargetRead",
         patch_of(70, joined({numbers({act(1, 10)}), bytes(10, 1), numbers({act(0, 60)})})), source,
         patch_error::bps_read_past_source},
        {"a SourceCopy before the source", patch_of(32, numbers({act(2, 4), 3})), source,
         patch_error::bps_copy_outside_source},
        {"a SourceCopy past the source", patch_of(32, numbers({act(2, 4), 61 << 1})), source,
         patch_error::bps_copy_outside_source},
        {"a SourceCopy far past the source", patch_of(32, numbers({act(2, 1), 1000 << 1})), source,
         patch_error::bps_copy_outside_source},
        {"a SourceCopy whose delta overflows",
         patch_of(32, numbers({act(2, 1), ~std::uint64_t{0} - 1})), source,
         patch_error::bps_copy_outside_source},
        {"a TargetCopy before anything is written", patch_of(32, numbers({act(3, 4), 0})), source,
         patch_error::bps_copy_outside_target},
        {"a TargetCopy of the byte being written",
         patch_of(32, joined({numbers({act(1, 2)}), {1, 2}, numbers({act(3, 4), 2 << 1})})), source,
         patch_error::bps_copy_outside_target},
        {"a TargetCopy before the target",
         patch_of(32, joined({numbers({act(1, 2)}), {1, 2}, numbers({act(3, 4), 1 << 1 | 1})})),
         source, patch_error::bps_copy_outside_target},
        {"actions past the target size", patch_of(31, joined({numbers({act(1, 32)}), target})),
         source, patch_error::bps_output_past_target},
        {"a huge run past the target size", patch_of(32, numbers({act(0, 1), act(3, 1U << 30), 0})),
         source, patch_error::bps_output_past_target},
        {"actions short of the target size", patch_of(33, joined({numbers({act(1, 32)}), target})),
         source, patch_error::bps_output_short},
        {"another target",
         model::bps_patch(
             64, 32, joined({numbers({act(1, 32)}), bytes(source.begin(), source.begin() + 32)}), s,
             t),
         source, patch_error::bps_target_crc},
        {"metadata past the end", with_metadata(100), source, patch_error::bps_metadata_cut_short},
        {"metadata of 2^50 bytes", with_metadata(std::uint64_t{1} << 50), source,
         patch_error::bps_metadata_cut_short},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes output{1};
        patch_facts facts;
        EXPECT_EQ(apply_patch(c.patch, c.source, crc32_of(c.source), output, facts), c.error)
            << patch_error_text(apply_patch(c.patch, c.source, crc32_of(c.source), output, facts));
        EXPECT_TRUE(output.empty());
        EXPECT_FALSE(model::read_bps(c.patch, c.source).refusal.empty());
    }
    bytes output;
    patch_facts facts;
    // Where reading stopped: in the numbers before the actions, or in an action.
    const struct {
        bytes patch;
        patch_place place;
        std::uint64_t at;
    } places[] = {
        {with_metadata(std::uint64_t{1} << 50), patch_place::metadata, 6},
        {[&] {
             bytes p{'B',  'P',  'S',  '1',  0x80, 0x7F, 0x7E, 0x7E,
                     0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81, 0x80};
             model::put_le32(p, s);
             model::put_le32(p, t);
             model::put_le32(p, model::crc32_model(p));
             return p;
         }(),
         patch_place::target_size, 5},
        {patch_of(33, joined({numbers({act(1, 32)}), target})), patch_place::records, 40},
    };
    for (const auto& p : places) {
        static_cast<void>(apply_patch(p.patch, source, s, output, facts));
        EXPECT_EQ(facts.failed_in, p.place);
        EXPECT_EQ(facts.failed_at, p.at);
    }
    ASSERT_EQ(apply_patch(good, source, s, output, facts), patch_error::none);
    EXPECT_EQ(output, target);
    EXPECT_EQ(facts.output_sums, sums_of(target));
    // The check a made patch passes: every byte of every action compared.
    EXPECT_EQ(bps::check_gives(good, source, s, target), patch_error::none);
    EXPECT_EQ(bps::check_gives(good, source, s, flipped(target, 31)), patch_error::not_reproduced);
    EXPECT_EQ(bps::check_gives(good, source, s, bytes(target.begin(), target.end() - 1)),
              patch_error::not_reproduced);
    EXPECT_EQ(bps::check_gives(flipped(good, 10), source, s, target), patch_error::bps_patch_crc);
}

TEST(bps_apply, runs_every_action_with_cursors_that_move_both_ways) {
    const bytes source{10, 11, 12, 13, 14, 15, 16, 17};
    // SourceRead 2, TargetRead 2, SourceCopy 3 from 5, SourceCopy 2 from 0 (back by 8),
    // TargetCopy 4 from 2, TargetCopy 3 from the byte before (a run).
    const bytes actions = joined({numbers({act(0, 2), act(1, 2)}),
                                  {1, 2},
                                  numbers({act(2, 3), 5 << 1, act(2, 2), 8 << 1 | 1, act(3, 4),
                                           2 << 1, act(3, 3), 6 << 1})});
    const bytes target{10, 11, 1, 2, 15, 16, 17, 10, 11, 1, 2, 15, 16, 16, 16, 16};
    const bytes patch = model::bps_patch(source.size(), target.size(), actions,
                                         model::crc32_model(source), model::crc32_model(target));
    EXPECT_TRUE(applies(patch, source, target));
}

// --- Making BPS ----------------------------------------------------------------------------

std::array<std::size_t, 4> actions_of(const bytes& patch, const bytes& original) {
    return model::read_bps(patch, original).actions;
}

constexpr std::size_t source_copy = 2;
constexpr std::size_t target_copy = 3;

TEST(bps_make, finds_data_repeated_or_moved) {
    const bytes original = model::complete_rom(32, 8, 21);  // 64 + 8 pages, as the PRG leads
    random_bytes random(23);
    const std::size_t chr_at = 16 + 32 * bank;
    bytes tile_copied = original;
    std::copy_n(original.begin() + static_cast<std::ptrdiff_t>(chr_at + 5 * tile), tile,
                tile_copied.begin() + static_cast<std::ptrdiff_t>(chr_at + 300 * tile));
    bytes page_doubled = original;
    std::copy_n(original.begin() + static_cast<std::ptrdiff_t>(16 + 3 * page), page,
                page_doubled.begin() + static_cast<std::ptrdiff_t>(16 + 9 * page));
    bytes bank_inserted = original;
    const bytes new_bank = random.block(bank);
    bank_inserted.insert(bank_inserted.begin() + 16 + 5 * bank, new_bank.begin(), new_bank.end());
    bytes drawn_twice = original;
    const bytes new_tiles = random.block(4 * tile);
    std::copy(new_tiles.begin(), new_tiles.end(),
              drawn_twice.begin() + static_cast<std::ptrdiff_t>(chr_at));
    std::copy(new_tiles.begin(), new_tiles.end(),
              drawn_twice.begin() + static_cast<std::ptrdiff_t>(chr_at + 100 * tile));
    bytes filled = original;
    std::fill_n(filled.begin() + static_cast<std::ptrdiff_t>(chr_at), 2 * page, 0xE7);

    const struct {
        const char* name;
        const bytes& edited;
        std::size_t kind;
        std::size_t most_bytes;
    } cases[] = {
        {"a tile copied to another slot", tile_copied, source_copy, 40},
        {"a page duplicated", page_doubled, source_copy, 40},
        {"a bank inserted, all behind it moved", bank_inserted, source_copy, bank + 60},
        {"new tiles drawn twice", drawn_twice, target_copy, 4 * tile + 60},
        {"two pages filled with one byte", filled, target_copy, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bytes patch = made(patch_kind::bps, original, c.edited);
        EXPECT_TRUE(applies(patch, original, c.edited));
        EXPECT_GE(actions_of(patch, original)[c.kind], 1U);
        EXPECT_LE(patch.size(), c.most_bytes);
        const bytes linear =
            bps::make_linear(original, c.edited, crc32_of(original), crc32_of(c.edited));
        EXPECT_LT(patch.size(), linear.size());
    }
}

// Whether the patch copies [at, at + length) of the target from `from`, in one copy.
testing::AssertionResult copies(const bytes& patch, const bytes& original, bool from_source,
                                std::size_t at, std::size_t from, std::size_t length) {
    for (const model::bps_copy& c : model::read_bps(patch, original).copies) {
        if (c.from_source == from_source && c.at <= at && c.at + c.length >= at + length &&
            c.from + (at - c.at) == from) {
            return testing::AssertionSuccess();
        }
    }
    return testing::AssertionFailure()
           << "no copy of " << length << " bytes from " << from << " to " << at;
}

TEST(bps_make, finds_copies_off_the_grid_short_or_reached_only_backwards) {
    random_bytes random(41);
    const bytes original = with_bytes(model::complete_rom(2, 1, 43), 16, random.block(3 * page));
    const struct {
        const char* name;
        bool from_source;
        std::size_t at;  // in the target
        std::size_t from;
        std::size_t length;
    } cases[] = {
        // No 16 bytes of it that start at a multiple of 16, in the source or in the target.
        {"a copy off the 16-byte grid", true, 30003, 1010, 20},
        {"a copy of 11 bytes from far away", true, 40007, 2001, 11},
        // The creator looks up only some of the source's positions: a copy that starts at
        // any of three neighbouring ones is met a byte or two into it.
        {"a copy met a byte into it", true, 20001, 7000, 12},
        {"a copy met two bytes into it", true, 20101, 7001, 12},
        {"a copy met at its start", true, 20201, 7002, 12},
        {"new bytes repeated 6 bytes on", false, 25010, 25004, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes edited = original;
        // New bytes around the copy, so that only the copy saves anything.
        const bytes noise = random.block(c.length + 40);
        std::copy(noise.begin(), noise.end(),
                  edited.begin() + static_cast<std::ptrdiff_t>(c.at - 20));
        const bytes& base = c.from_source ? original : edited;
        std::copy_n(base.begin() + static_cast<std::ptrdiff_t>(c.from), c.length,
                    edited.begin() + static_cast<std::ptrdiff_t>(c.at));
        const bytes patch = made(patch_kind::bps, original, edited);
        EXPECT_TRUE(applies(patch, original, edited));
        EXPECT_TRUE(copies(patch, original, c.from_source, c.at, c.from, c.length));
        const bytes linear =
            bps::make_linear(original, edited, crc32_of(original), crc32_of(edited));
        EXPECT_LT(patch.size(), linear.size());
    }
}

TEST(bps_make, folds_a_short_unchanged_stretch_into_the_targetread_around_it) {
    const bytes original = model::complete_rom(2, 1, 9);
    const bytes one_apart = flipped(flipped(original, 1000), 1002);
    const bytes linear =
        bps::make_linear(original, one_apart, crc32_of(original), crc32_of(one_apart));
    EXPECT_EQ(actions_of(linear, original), (std::array<std::size_t, 4>{2, 1, 0, 0}));
    const bytes far_apart = flipped(flipped(original, 1000), 1010);
    const bytes linear_apart =
        bps::make_linear(original, far_apart, crc32_of(original), crc32_of(far_apart));
    EXPECT_EQ(actions_of(linear_apart, original), (std::array<std::size_t, 4>{3, 2, 0, 0}));
    EXPECT_TRUE(applies(linear, original, one_apart));
    EXPECT_TRUE(applies(linear_apart, original, far_apart));

    const bytes same = made(patch_kind::bps, original, original);
    EXPECT_EQ(actions_of(same, original), (std::array<std::size_t, 4>{1, 0, 0, 0}));
    const bytes empty_patch = made(patch_kind::bps, bytes{}, bytes{});
    EXPECT_TRUE(applies(empty_patch, bytes{}, bytes{}));
}

// --- The same bytes on every processor ---------------------------------------------------------

bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Edits a hack makes that move data: 60 bytes inverted, every 5,003rd byte bumped, the
// first 4 KiB of data copied over the second half of the last page, that page appended.
bytes moved_about(bytes image) {
    for (std::size_t at = 16 + 1000; at < 16 + 1060; ++at) {
        image[at] = static_cast<std::uint8_t>(~image[at]);
    }
    for (std::size_t at = 16; at < image.size(); at += 5003) {
        ++image[at];
    }
    const std::size_t last_page = image.size() - page;
    std::copy_n(image.begin() + 16, 4096,
                image.begin() + static_cast<std::ptrdiff_t>(last_page + page / 2));
    const bytes last(image.begin() + static_cast<std::ptrdiff_t>(last_page), image.end());
    image.insert(image.end(), last.begin(), last.end());
    return image;
}

// A bank made of pieces of the image, 4 to 131 bytes from anywhere in it, inserted after
// the first.
bytes pieces_inserted(bytes image, std::uint32_t seed) {
    random_bytes random(seed);
    bytes new_bank;
    while (new_bank.size() < bank) {
        const std::size_t length = 4 + random.below(128);
        const std::size_t from = 16 + random.below(image.size() - 16 - length);
        new_bank.insert(new_bank.end(), image.begin() + static_cast<std::ptrdiff_t>(from),
                        image.begin() + static_cast<std::ptrdiff_t>(from + length));
    }
    new_bank.resize(bank);
    image.insert(image.begin() + 16 + bank, new_bank.begin(), new_bank.end());
    return image;
}

bytes tiles_inverted(bytes image, std::size_t first, std::size_t count) {
    for (std::size_t at = first; at < first + count * tile; ++at) {
        image[at] = static_cast<std::uint8_t>(~image[at]);
    }
    return image;
}

struct made_bytes {
    std::size_t size = 0;
    std::uint32_t crc = 0;

    bool operator==(const made_bytes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const made_bytes& m) {
    return out << "{" << m.size << ", 0x" << std::hex << std::uppercase << m.crc << std::dec << "}";
}

// The sizes and CRC-32s of the patches that the x86-64 build makes; every other build,
// whatever its byte order, and with its fast paths or without, must make the same.
struct recorded_edit {
    const char* name;
    bytes original;
    bytes edited;
    made_bytes ips;
    made_bytes bps;
};

void expect_recorded(const std::vector<recorded_edit>& edits) {
    for (const recorded_edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        for (const patch_kind kind : {patch_kind::ips, patch_kind::bps}) {
            const bytes patch = made(kind, edit.original, edit.edited);
            // A BPS patch's CRC-32 is of all but the 4 bytes that hold it.
            const std::size_t summed = patch.size() - (kind == patch_kind::bps ? 4 : 0);
            EXPECT_EQ((made_bytes{patch.size(), crc32_of(std::span(patch).first(summed))}),
                      kind == patch_kind::ips ? edit.ips : edit.bps)
                << kind_name(kind);
        }
    }
}

TEST(patch_bytes, are_those_of_the_x86_64_build_on_the_sample_and_generated_images) {
    const bytes sample = file_bytes(PATCH_SAMPLE_ROM);
    ASSERT_EQ(sample.size(), 16 + 2 * bank + page);
    const bytes generated = model::complete_rom(8, 4, 61);
    // Pages that share their contents at other offsets.
    bytes shared = model::complete_rom(4, 2, 62);
    for (std::size_t at = 16 + page; at + 2 * tile < shared.size(); at += 3 * tile + 5) {
        std::copy_n(shared.begin() + static_cast<std::ptrdiff_t>(16 + (at * 7) % page), 2 * tile,
                    shared.begin() + static_cast<std::ptrdiff_t>(at));
    }
    expect_recorded({
        {"the sample, three tiles inverted",
         sample,
         tiles_inverted(sample, 16 + 2 * bank + 0x20 * tile, 3),
         {53, 0x4797F103},
         {53, 0x53E9808F}},
        {"the sample, data moved about",
         sample,
         moved_about(sample),
         {9887, 0x493A99D9},
         {143, 0x39086BE1}},
        {"a generated image, data moved about",
         generated,
         moved_about(generated),
         {12558, 0x4D6CBDF3},
         {259, 0x442B6F10}},
        {"a generated image, a bank of its pieces inserted",
         generated,
         pieces_inserted(generated, 63),
         {163863, 0x00A66022},
         {1207, 0x1439E680}},
        {"pages that share contents, a bank of their pieces inserted",
         shared,
         pieces_inserted(shared, 64),
         {81938, 0x809ACE7B},
         {1285, 0xD4B6AD27}},
    });
}

TEST(patch_bytes, are_those_of_the_x86_64_build_on_the_game) {
    if (!std::filesystem::exists(PATCH_GAME_ROM)) {
        GTEST_SKIP() << PATCH_GAME_ROM << " is missing: tools/fetch_efp.sh could not fetch it";
    }
    const bytes game = file_bytes(PATCH_GAME_ROM);
    ASSERT_EQ(game.size(), 16 + bank);
    expect_recorded({
        {"the game, eight tiles inverted",
         game,
         tiles_inverted(game, 16 + page + 0x40 * tile, 8),
         {16, 0x44F7F4B5},
         {34, 0x7713590E}},
        {"the game, data moved about",
         game,
         moved_about(game),
         {2131, 0xF8328EEC},
         {72, 0x59396CD8}},
        {"the game, a bank of its pieces inserted",
         game,
         pieces_inserted(game, 65),
         {983, 0x3CF1DF91},
         {122, 0x175BBBA9}},
    });
}

// --- Round trips -----------------------------------------------------------------------------

// Edits of every kind a hack makes, on an image of `size` bytes.
std::vector<std::pair<std::string, bytes>> edits_of(const bytes& original, std::uint32_t seed) {
    random_bytes random(seed);
    std::vector<std::pair<std::string, bytes>> edits;
    bytes tiles = original;
    for (int i = 0; i < 12 && tiles.size() > 16 + tile; ++i) {
        const std::size_t at = 16 + random.below((tiles.size() - 16) / tile) * tile;
        const bytes new_tile = random.block(tile);
        std::copy_n(new_tile.begin(), std::min(tile, tiles.size() - at),
                    tiles.begin() + static_cast<std::ptrdiff_t>(at));
    }
    edits.emplace_back("tiles", tiles);
    bytes header = original;
    for (std::size_t i = 4; i < std::min<std::size_t>(16, header.size()); i += 3) {
        header[i] ^= static_cast<std::uint8_t>(1 + random.below(255));
    }
    edits.emplace_back("header", header);
    bytes grown = original;
    const bytes more = random.block(page + random.below(3000));
    grown.insert(grown.end(), more.begin(), more.end());
    edits.emplace_back("grown", grown);
    edits.emplace_back(
        "shrunk", bytes(original.begin(),
                        original.begin() + static_cast<std::ptrdiff_t>(original.size() * 2 / 3)));
    edits.emplace_back("last byte", flipped(original, original.size() - 1));
    bytes moved = original;
    if (moved.size() > 16 + 2 * page) {
        const bytes inserted = random.block(100 + random.below(5000));
        moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(16 + page + random.below(page)),
                     inserted.begin(), inserted.end());
    }
    edits.emplace_back("moved", moved);
    return edits;
}

TEST(patch_round_trips, give_the_edited_image_on_images_of_many_sizes) {
    const std::size_t sizes[] = {16 + 1,
                                 16 + 100,
                                 16 + page,
                                 16 + 2 * bank + page,
                                 16 + 3 * page + 777,
                                 16 + 5 * page + 1,
                                 16 + 16 * page,
                                 16 + 64 * page + 3};
    std::uint32_t seed = 100;
    for (const std::size_t size : sizes) {
        const bytes original = model::make_rom(2, 1, size - 16, seed);
        for (const auto& [name, edited] : edits_of(original, ++seed)) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + name);
            for (const patch_kind kind : {patch_kind::ips, patch_kind::bps}) {
                const bytes patch = made(kind, original, edited);
                EXPECT_TRUE(applies(patch, original, edited)) << kind_name(kind);
            }
            const bytes bps_patch = made(patch_kind::bps, original, edited);
            EXPECT_LE(
                bps_patch.size(),
                bps::make_linear(original, edited, crc32_of(original), crc32_of(edited)).size());
        }
    }
}

TEST(patch_round_trips, reach_an_edit_at_the_end_markers_offset) {
    const bytes original = model::make_rom(2, 1, end_marker_offset + 1000, 31);
    const bytes edited = flipped(flipped(original, end_marker_offset), original.size() - 1);
    for (const patch_kind kind : {patch_kind::ips, patch_kind::bps}) {
        SCOPED_TRACE(kind_name(kind));
        EXPECT_TRUE(applies(made(kind, original, edited), original, edited));
    }
}

}  // namespace
