/*
 * A linear congruential generator with per-thread state, so threads draw independent sequences.
 */
#include "misc/random.h"

namespace velm { namespace misc {

namespace {
thread_local std::uint32_t t_state = 1;
}

void SeedRandom(std::uint32_t seed) { t_state = seed; }

int Random() {
    t_state = t_state * 214013u + 2531011u;
    return (int)((t_state >> 16) & 0x7FFF);
}

}} // namespace velm::misc
