// The clock of the fuzz targets that reach a setup error: always noon, and a
// pause (the error's 2 seconds) that takes no time.
#pragma once

#include "platform/clock.h"

#include <cstdint>

inline TimeOfDay fuzz_noon() {
    return {12, 0, 0, 0};
}
inline void fuzz_no_pause(unsigned) {}
inline uint64_t fuzz_no_time() {
    return 0;
}
inline const Clock fuzz_instant_clock = {fuzz_noon, fuzz_no_pause, fuzz_no_time};
