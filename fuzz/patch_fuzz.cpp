// Feeds arbitrary patches to the patch reader, applied to one small original, and holds it
// to the tests' own readers of both formats (tests/model/): both take the patch or both
// refuse it, a patch taken gives the same bytes, and a refused one leaves the output empty.
// Most BPS inputs would stop at their CRC-32s, so for half of them the harness puts the
// right CRC-32s in first, that of the result as the model makes it included.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/patch_source.hpp"
#include "patch_format/checksum.hpp"
#include "patch_format/patch_format.hpp"
#include "tests/model/bps_reader.hpp"
#include "tests/model/ips_reader.hpp"

namespace {

const std::vector<std::uint8_t> source = patch_fuzz_source();
const std::uint32_t source_crc = crc32_of(source);

constexpr std::size_t checksums = 12;

void put_crc(std::vector<std::uint8_t>& patch, std::size_t at, std::uint32_t crc) {
    for (std::size_t i = 0; i < 4; ++i) {
        patch[at + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
}

void put_patch_crc(std::vector<std::uint8_t>& patch) {
    put_crc(patch, patch.size() - 4, model::crc32_model(patch, patch.size() - 4));
}

// The source's, the result's and the patch's own CRC-32 put right, where the model can
// make a result.
void mend_checksums(std::vector<std::uint8_t>& patch) {
    const std::size_t end = patch.size() - checksums;
    put_crc(patch, end, model::crc32_model(source));
    put_patch_crc(patch);
    const model::bps_result result = model::read_bps(patch, source, patch_fuzz_largest_target);
    if (result.refusal == "target CRC-32" || result.refusal.empty()) {
        // Refused for the result's CRC-32 alone: the actions ran, and gave this.
        std::vector<std::uint8_t> output;
        patch_facts facts;
        static_cast<void>(
            apply_patch(patch, source, source_crc, output, facts, patch_fuzz_largest_target));
        put_crc(patch, end + 4, facts.target_crc_found);
        put_patch_crc(patch);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> patch(data, data + size);
    const bool is_bps = kind_of_patch(patch) == patch_kind::bps;
    if (is_bps && patch.size() >= 4 + checksums && size % 2 == 1) {
        mend_checksums(patch);
    }
    std::vector<std::uint8_t> output{0x55};
    patch_facts facts;
    const patch_error error =
        apply_patch(patch, source, source_crc, output, facts, patch_fuzz_largest_target);
    const bool model_takes =
        is_bps ? model::read_bps(patch, source, patch_fuzz_largest_target).refusal.empty()
               : model::read_ips(patch, source, patch_fuzz_largest_target).refusal.empty();
    check((error == patch_error::none) == model_takes);
    if (error != patch_error::none) {
        check(output.empty());
        check(patch_error_text(error)[0] != '\0');
        return 0;
    }
    const std::vector<std::uint8_t> expected =
        is_bps ? model::read_bps(patch, source, patch_fuzz_largest_target).output
               : model::read_ips(patch, source, patch_fuzz_largest_target).output;
    check(output == expected);
    if (is_bps) {
        check(facts.target_crc_found == crc32_of(output));
    }
    return 0;
}
