// The journal's reader: what a record found in a session folder says of its run, judged by the
// layout (journal_format), by whether its entries could be a deal (deal_check) and, for one
// damaged or cut short, by what is left of it (salvage). A journal is foreign only when its
// header is whole and names another version; one of ours that fails any check is damaged.
#pragma once

#include "journal/parsed_journal.h"

#include <cstdint>
#include <span>

namespace journal {

// Reads a journal; never trusts what it reads.
TParsedJournal ParseJournal(std::span<const std::uint8_t> bytes);

} // namespace journal
