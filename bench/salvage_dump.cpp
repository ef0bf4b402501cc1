// salvage_dump FILE...: what the reader makes of each journal file, one block a file: its
// state, how many entries it counts, the names of the entries read whole and the unchecked
// names, in order. tests/support/salvage_differential compares two builds' blocks.
#include "journal/journal_reader.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    for (int arg = 1; arg < argc; ++arg) {
        std::ifstream in(argv[arg], std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        const journal::TParsedJournal parsed = journal::ParseJournal(bytes);
        std::printf("%s state %d count %zu entries %zu unchecked %zu\n", argv[arg],
                    static_cast<int>(parsed.State), parsed.EntryCount, parsed.Entries.size(),
                    parsed.Unchecked.size());
        for (const journal::TJournalEntry& entry : parsed.Entries) {
            std::printf("E %zu %u %d %zu\n", entry.Name.size(), entry.BeforeChecksum,
                        entry.HadUndoHistory ? 1 : 0, entry.Bytes.size());
            std::fwrite(entry.Name.data(), 1, entry.Name.size(), stdout);
            std::fputc('\n', stdout);
        }
        for (const journal::TUncheckedName& name : parsed.Unchecked) {
            std::printf("U %zu %d %u\n", name.Name.size(), name.BeforeKnown ? 1 : 0,
                        name.BeforeChecksum);
            std::fwrite(name.Name.data(), 1, name.Name.size(), stdout);
            std::fputc('\n', stdout);
        }
    }
    return 0;
}
