// The banner style drawn at start from the time of day: doors started one
// hundredth of a second apart draw independently, each style about a sixth of
// the time.
#include "tests/support/fakes.h"
#include "program/program_flow.h"
#include "rows/program_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Chi-square with 5 degrees of freedom: exceeded by chance 1 % of the time.
constexpr double chi_square_5_at_1_percent = 15.086;

TEST(BannerDraw, StartsOneHundredthApartDrawEachStyleASixthOfTheTime) {
    setenv("CONCORD", "board", 1);
    fakes_install();
    // Three stretches of 600 starts: after midnight, mid-morning and just
    // before midnight (where the seconds of the day are largest).
    for (long long first_ms : {0LL, 10 * 3600 * 1000LL + 12345, 86399 * 1000LL - 6000}) {
        SCOPED_TRACE(first_ms);
        int drawn[7] = {};
        for (int start = 0; start < 600; ++start) {
            fake_clock.now_ms = first_ms + start * 10;
            program_start();
            ASSERT_GE(program_state.banner_style, 1);
            ASSERT_LE(program_state.banner_style, 6);
            ++drawn[program_state.banner_style];
        }
        double chi_square = 0;
        for (int style = 1; style <= 6; ++style) {
            const double off = drawn[style] - 100.0;
            chi_square += off * off / 100.0;
        }
        EXPECT_LT(chi_square, chi_square_5_at_1_percent)
            << drawn[1] << " " << drawn[2] << " " << drawn[3] << " " << drawn[4] << " " << drawn[5]
            << " " << drawn[6];
        // Neighbours are independent: a start draws its neighbour's style about
        // a sixth of the time too, not nearly always.
        int same_as_next = 0;
        int previous = 0;
        for (int start = 0; start < 600; ++start) {
            fake_clock.now_ms = first_ms + start * 10;
            program_start();
            same_as_next += program_state.banner_style == previous;
            previous = program_state.banner_style;
        }
        EXPECT_LT(same_as_next, 160);
    }
    fakes_remove();
}

} // namespace
