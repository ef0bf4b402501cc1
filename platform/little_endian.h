// Little-endian integers in bytes, as unit files and the run's record of a run hold them,
// whatever the byte order of the machine. Each reads or writes the first bytes of the span it
// is given, which must be long enough.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

template <std::unsigned_integral T> constexpr T ReadLittleEndian(std::span<const std::uint8_t> at) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<T>(value | static_cast<T>(at[i]) << (8 * i));
    }
    return value;
}

template <std::unsigned_integral T>
constexpr void WriteLittleEndian(std::span<std::uint8_t> at, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

template <std::unsigned_integral T>
void AppendLittleEndian(std::vector<std::uint8_t>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

constexpr std::uint16_t ReadLittleEndian16(std::span<const std::uint8_t> at) {
    return ReadLittleEndian<std::uint16_t>(at);
}
constexpr std::uint32_t ReadLittleEndian32(std::span<const std::uint8_t> at) {
    return ReadLittleEndian<std::uint32_t>(at);
}
constexpr void WriteLittleEndian32(std::span<std::uint8_t> at, std::uint32_t value) {
    WriteLittleEndian(at, value);
}

} // namespace platform
