// The first place of a byte in a long stretch of bytes: the C library's search where it is
// fast, eight bytes a step where its search goes a byte at a time (the Windows build's C run
// time under Wine), as a damaged journal's salvage looks over tens of megabytes for one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform {

// The first place from `from` in `bytes` that holds `byte`, or the size of `bytes`.
inline std::size_t FindByte(std::span<const std::uint8_t> bytes, std::size_t from,
                            std::uint8_t byte) {
#ifdef _WIN32
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    std::size_t at = from;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        word ^= ones * byte;
        // The lowest bit set is in the first byte that was `byte` (the words are read
        // little-endian, as on every machine Windows runs this build on).
        if (const std::uint64_t found = (word - ones) & ~word & highs; found != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
    }
    while (at < bytes.size() && bytes[at] != byte) {
        ++at;
    }
    return at;
#else
    if (from >= bytes.size()) {
        return bytes.size();
    }
    const void* const found = std::memchr(bytes.data() + from, byte, bytes.size() - from);
    return found == nullptr
               ? bytes.size()
               : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
#endif
}

} // namespace platform
