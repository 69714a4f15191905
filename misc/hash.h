#pragma once
// 64-bit FNV-1a, for fingerprints that only need to tell "same" from "changed"
// within one run (never stored).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velm { namespace misc {

const std::uint64_t kFnvBasis = 14695981039346656037ull;

// Mixes the bytes into the hash, eight bytes a step where it can.
inline std::uint64_t FnvMix(std::uint64_t hash, const void* data, std::size_t bytes) {
    const std::uint64_t prime = 1099511628211ull;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (; bytes >= 8; bytes -= 8, p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * prime;
    }
    for (; bytes > 0; --bytes, ++p) hash = (hash ^ *p) * prime;
    return hash;
}

}} // namespace velm::misc
