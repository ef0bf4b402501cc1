/*
 * Computes the CRC-32C either with the SSE4.2 instruction, when the build is for x86 and the
 * processor reports it, or with tables built at compile time. Both ways start from all ones and
 * invert the result, so they agree on the same bytes and either can check what the other wrote.
 * Empty input gives 0.
 */
#include "journal/checksum.h"

#include "platform/little_endian.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#define TRAYMIXER_CRC_INSTRUCTION 1
#endif

namespace journal {

namespace {

constexpr std::uint32_t Polynomial = 0x82F63B78u; // Castagnoli's, reflected

// Eight tables, so that the loop takes eight bytes a step ("slicing by 8").
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 holds the remainder of each single byte, and table n that of the byte followed by n zero
// bytes. For example, 128 is shifted down to 1 in seven steps, and the eighth makes tables[0][128]
// the polynomial itself.
constexpr Tables MakeTables() {
    Tables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? Polynomial : 0u);
        }
        tables[0][byte] = crc;
    }
    for (std::size_t slice = 1; slice < tables.size(); ++slice) {
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t previous = tables[slice - 1][byte];
            tables[slice][byte] = (previous >> 8) ^ tables[0][previous & 0xFFu];
        }
    }
    return tables;
}

constexpr Tables Table = MakeTables();

std::uint32_t Load32(const std::uint8_t* p) {
    return platform::ReadLittleEndian32(std::span(p, 4));
}

#ifdef TRAYMIXER_CRC_INSTRUCTION
// The target attribute allows the instruction in this function alone, so it may be called only
// once HasCrcInstruction has said yes.
__attribute__((target("sse4.2"))) std::uint32_t
Crc32cInstruction(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
#ifdef __x86_64__
    // The 64-bit form exists only on x86-64; there 15 bytes go as 8, 4 and three single ones,
    // elsewhere as three fours and three single ones.
    while (left >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        crc = static_cast<std::uint32_t>(_mm_crc32_u64(crc, word));
        p += 8;
        left -= 8;
    }
#endif
    while (left >= 4) {
        crc = _mm_crc32_u32(crc, Load32(p));
        p += 4;
        left -= 4;
    }
    while (left-- > 0) {
        crc = _mm_crc32_u8(crc, *p++);
    }
    return crc ^ 0xFFFFFFFFu;
}

bool HasCrcInstruction() {
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}
#endif

} // namespace

std::uint32_t Crc32cPortable(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left >= 8) {
        const std::uint32_t low = Load32(p) ^ crc;
        const std::uint32_t high = Load32(p + 4);
        // The step's first byte has seven more after it, so it takes Table[7]; the last has none
        // and takes Table[0].
        crc = Table[7][low & 0xFF] ^ Table[6][(low >> 8) & 0xFF] ^ Table[5][(low >> 16) & 0xFF] ^
              Table[4][low >> 24] ^ Table[3][high & 0xFF] ^ Table[2][(high >> 8) & 0xFF] ^
              Table[1][(high >> 16) & 0xFF] ^ Table[0][high >> 24];
        p += 8;
        left -= 8;
    }
    while (left-- > 0) {
        crc = (crc >> 8) ^ Table[0][(crc ^ *p++) & 0xFF];
    }
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Crc32c(std::span<const std::uint8_t> bytes) {
#ifdef TRAYMIXER_CRC_INSTRUCTION
    if (HasCrcInstruction()) {
        return Crc32cInstruction(bytes);
    }
#endif
    return Crc32cPortable(bytes);
}

} // namespace journal
