// The parser of ffprobe's csv packet listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/keyframe_map.h"

namespace zx::media {
namespace {

// Each row pairs a literal listing with the exact vector the parser must return, so a wrong order,
// a missing time or a time too many fails it. A line yields its time only for a capital K after
// the comma: "0.2,KD" gives 0.2, "0.5,k_" and "K,__" give nothing.
TEST(ParseKeyframeCsv, Cases) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"plain", "0.000000,K_\n0.040000,__\n0.400000,K_\n", {0.0, 0.4}},
        {"crlf_and_no_final_newline", "1.400000,K_\r\n1.440000,__\r\n2.000000,K_", {1.4, 2.0}},
        {"unsorted_and_negative", "2.5,K_\n-0.08,K_\n1.0,K_\n", {-0.08, 1.0, 2.5}},
        {"placeholder_time_skipped", "N/A,K_\n0.5,K_\n", {0.5}},
        {"non_numbers_skipped",
         "2.0,K_\nnan,K_\n1.0,K_\ninf,K_\n-nan,K_\n0.5,K_\n",
         {0.5, 1.0, 2.0}},
        {"k_before_comma_not_a_keyframe", "K,__\n", {}},
        {"no_comma", "0.5K\n", {}},
        {"lower_k_ignored", "0.5,k_\n", {}},
        {"discarded_keyframe_counts", "0.2,KD\n", {0.2}},
        {"empty_lines", "\n\n0.1,K_\n\n", {0.1}},
        {"no_keyframes", "0.0,__\n0.04,__\n", {}},
        {"empty", "", {}},
    };
    // EXPECT, not ASSERT, lets later rows run after a mismatch.
    for (const Case& c : cases) EXPECT_EQ(ParseKeyframeCsv(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace zx::media
