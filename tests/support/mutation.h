#pragma once
// Mutation loops over parser inputs: a small deterministic generator
// (independent of the C library's rand()) and random edits of a document.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

struct Rng {
    std::uint32_t state;
    explicit Rng(std::uint32_t seed) : state(seed) {}
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::size_t Below(std::size_t n) { return n ? Next() % n : 0; }
};

// One to four edits: a random or an interesting byte written or inserted, a run
// erased, the text cut short, or a slice of it repeated.
inline std::string Mutate(const std::string& in, Rng& rng, const char* interesting) {
    const std::size_t count = std::char_traits<char>::length(interesting);
    std::string s = in;
    int edits = 1 + (int)rng.Below(4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        std::size_t at = rng.Below(s.size());
        switch (rng.Below(6)) {
        case 0: s[at] = (char)rng.Next(); break;
        case 1: s[at] = interesting[rng.Below(count)]; break;
        case 2: s.erase(at, 1 + rng.Below(8)); break;
        case 3: s.insert(at, 1, interesting[rng.Below(count)]); break;
        case 4: s.resize(at); break;  // truncation
        case 5: {                      // duplicate a slice
            std::size_t from = rng.Below(s.size());
            std::size_t len = 1 + rng.Below(16);
            s.insert(at, s.substr(from, len));
            break;
        }
        }
    }
    return s;
}

} // namespace testsupport
