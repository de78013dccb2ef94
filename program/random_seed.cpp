#include "program/random_seed.h"

uint32_t random_seed_of(const TimeOfDay& now) {
    uint64_t z = static_cast<uint64_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 +
                                       now.hundredths);
    // The finaliser of SplitMix64: every bit of the input moves about half of
    // the output bits.
    z += 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return static_cast<uint32_t>(z >> 32);
}
