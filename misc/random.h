#pragma once
// The seeded generator that cuts and scatters puzzles. Saved puzzles store only
// a seed, so the sequence is fixed: one 32-bit state per thread, starting at 1;
// each draw sets state = state * 214013 + 2531011 and yields bits 16..30.
#include <cstdint>

namespace velm { namespace misc {

void SeedRandom(std::uint32_t seed);
// 0 .. 32767.
int Random();

}} // namespace velm::misc
