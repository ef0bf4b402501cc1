// What can still be told of a journal that is damaged or cut short: the entries that are whole
// with their own checksums holding, the unit names of the others, and how many entries there
// were, so that every unit its run may have dealt is named or counted.
#pragma once

#include "journal/parsed_journal.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace journal {

// The unit name at the start of `bytes`, as an entry begins, when one is there whole and could
// be a unit's; with the checksum behind it when that is there too.
std::optional<TUncheckedName> NameAt(std::span<const std::uint8_t> bytes);

// A damaged journal whose sound header counts its entries: what is left of its `body`.
TParsedJournal Damaged(std::span<const std::uint8_t> body, std::uint32_t version,
                       std::size_t count);

// A damaged journal whose header cannot be trusted: its entries counted by their own layout.
// `headerCount`, from a header one flipped bit from sound, is one more lower bound.
TParsedJournal DamagedUncounted(std::span<const std::uint8_t> body, std::uint32_t version,
                                std::optional<std::uint32_t> headerCount);

// The count of a header whose checksum fails, where flipping one bit back makes the header
// sound: a checksum of 32 bits over 20 bytes tells a bit flipped from any other few.
std::optional<std::uint32_t> CountOfMendedHeader(std::span<const std::uint8_t> header);

// The entries read are told only where a run could have written them; the names of the others
// are told unchecked.
void KeepSoundEntries(TParsedJournal& parsed);

} // namespace journal
