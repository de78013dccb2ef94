// The random generator's seed, taken from the time of day. The generator is a
// plain linear one: seeds close together would give draws close together, so
// that doors started within a minute of each other would all see the same
// banner. The time is therefore scrambled first, and seeds one hundredth of a
// second apart give draws as far apart as any two.
#pragma once

#include "platform/clock.h"

#include <cstdint>

// The time of day in hundredths since midnight, scrambled.
uint32_t random_seed_of(const TimeOfDay& now);
