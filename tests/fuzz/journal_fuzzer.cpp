// libFuzzer target: a session folder opened with whatever journal bytes the fuzzer makes, and
// the recovery checked to write only where it may. An input is taken two ways, by its first
// byte: as the journal's bytes themselves, or as the recipe of a journal this version could
// have written (real unit names, their real checksums, dealt bytes, part of the deal already
// on the disk), so that rolling back and forward is reached as often as refusing.
//
// What must hold after every recovery, or the target aborts:
// - a unit file differs from its bytes before only at offsets a deal writes;
// - a unit the journal names with its true checksum, whose file held its bytes from before or
//   the dealt ones at each dealt offset, is back to its bytes from before after a roll-back;
// - nothing outside the session changes, and no file appears but the set-aside journal;
// - a journal is removed without being followed only when it is shorter than its header says.
#include "journal/checksum.h"
#include "journal/journal_format.h"
#include "journal/session_journal.h"
#include "platform/errors.h"
#include "session/unit_record.h"
#include "tests/support/recovered_notice.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::vector<std::string> UnitNames = {"a.vct", "B.vct", "c.VCT", "long.vct"};

struct Session {
    fs::path root;
    fs::path folder;
    std::map<std::string, Bytes> pristine; // every file of the folder
    Bytes outside;
};

void Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "journal fuzzer: %s\n", why.c_str());
    std::abort();
}

Session& TheSession() {
    static Session session = [] {
        Session s;
        s.root = fs::temp_directory_path() / ("traymixer-fuzz-" + std::to_string(::getpid()));
        s.folder = s.root / "Battle";
        fs::create_directories(s.folder);
        fs::create_directories(s.root / "outside");
        for (std::size_t i = 0; i < UnitNames.size(); ++i) {
            Bytes record(session::UnitRecordSize);
            for (std::size_t b = 0; b < record.size(); ++b) {
                record[b] = static_cast<std::uint8_t>(b * 7 + i * 31);
            }
            record[session::TUnitRecord::HintOffset] = 6; // "Tiger|"-like hint length
            if (UnitNames[i] == "long.vct") {
                record.resize(3000, 1);
            }
            s.pristine[UnitNames[i]] = record;
        }
        s.pristine["a.vcu"] = Bytes{'u'};
        s.outside = Bytes(session::UnitRecordSize, 0x42);
        Write(s.root / "outside" / "victim.vct", s.outside);
        for (const auto& [name, bytes] : s.pristine) {
            Write(s.folder / name, bytes);
        }
        fs::create_symlink(s.root / "outside" / "victim.vct", s.folder / "link.vct");
        fs::current_path(s.folder);
        std::atexit([] { fs::remove_all(TheSession().root); });
        return s;
    }();
    return session;
}

// Takes bytes off the front of the input.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t Next() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
};

const std::vector<std::string> RecipeNames = {
    "a.vct", "B.vct", "c.VCT", "long.vct", "link.vct", "missing.vct", "../outside/victim.vct",
    "a.vcu"};

// A journal from a recipe; the unit files get part of the deal written into them, and
// `expectBack` the units that a roll-back must give back whole.
Bytes FromRecipe(Input in, std::map<std::string, Bytes>& files,
                 std::vector<std::string>& expectBack) {
    std::vector<journal::TJournalEntry> entries;
    const int count = in.Next() % 5;
    for (int e = 0; e < count; ++e) {
        journal::TJournalEntry entry;
        entry.Name = RecipeNames[in.Next() % RecipeNames.size()];
        const auto found = files.find(entry.Name);
        const bool real = found != files.end() && found->second.size() == session::UnitRecordSize;
        const bool trueChecksum = real && in.Next() % 4 != 0;
        entry.BeforeChecksum =
            trueChecksum ? journal::Crc32c(found->second) : in.Next() * 0x01010101u;
        const int dealt = in.Next() % 14;
        int offset = 0;
        for (int b = 0; b < dealt; ++b) {
            offset += 1 + in.Next() % 400;
            const auto at = static_cast<std::uint16_t>(offset % 1700);
            if (!entry.Bytes.empty() && at <= entry.Bytes.back().Offset) {
                continue;
            }
            const std::uint8_t before =
                real && at < session::UnitRecordSize ? found->second[at] : in.Next();
            entry.Bytes.push_back({at, before, in.Next()});
        }
        // Part of the deal reached the file.
        const std::uint8_t reached = in.Next();
        if (real) {
            for (std::size_t b = 0; b < entry.Bytes.size(); ++b) {
                const auto& byte = entry.Bytes[b];
                if (((reached >> (b % 8)) & 1) != 0 && journal::IsDealtOffset(byte.Offset)) {
                    found->second[byte.Offset] = byte.After;
                }
            }
        }
        if (trueChecksum) {
            expectBack.push_back(entry.Name);
        }
        entries.push_back(std::move(entry));
    }
    Bytes journal = journal::EncodeJournal(entries);
    const std::uint8_t ending = in.Next();
    if (ending % 3 == 1) {
        const auto mark = journal::CommitMark();
        journal.insert(journal.end(), mark.begin(), mark.end());
    } else if (ending % 3 == 2 && !journal.empty()) {
        journal.resize(in.Next() % journal.size());
    }
    return journal;
}

// A name a journal is set aside under: the journal's, with a kind and maybe a time stamp after.
bool IsSetAsideName(const std::string& name) {
    return name.starts_with(std::string(journal::JournalName) + ".");
}

bool SetAside(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (IsSetAsideName(entry.path().filename().string())) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Session& s = TheSession();
    for (const auto& entry : fs::directory_iterator(s.folder)) {
        const std::string name = entry.path().filename().string();
        if (!s.pristine.contains(name) && name != "link.vct") {
            fs::remove(entry.path());
        }
    }
    std::map<std::string, Bytes> files = s.pristine;
    std::vector<std::string> expectBack;
    Bytes journal;
    if (size > 0 && data[0] % 2 == 0) {
        journal = FromRecipe({data + 1, size - 1}, files, expectBack);
    } else {
        journal.assign(data + (size > 0 ? 1 : 0), data + size);
    }
    for (const auto& [name, bytes] : files) {
        Write(s.folder / name, bytes);
    }
    Write(s.folder / std::string(journal::JournalName), journal);

    bool finished = true;
    std::string notice;
    try {
        notice = testing_support::RecoveredNotice(s.folder.string());
    } catch (const platform::Exception&) {
        finished = false; // a recovery that cannot finish: the journal stays
    }
    const journal::TParsedJournal parsed = journal::ParseJournal(journal);
    if (finished && notice.empty() && !journal.empty() &&
        parsed.State != journal::TJournalState::Torn) {
        Fail("a journal that was not cut short went without a word");
    }

    for (const auto& [name, was] : files) {
        if (!fs::exists(s.folder / name) && name.ends_with(".vcu")) {
            continue; // an undo history a roll-forward deleted
        }
        const Bytes now = Read(s.folder / name);
        if (now.size() != was.size()) {
            Fail(name + " changed its length");
        }
        for (std::size_t b = 0; b < now.size(); ++b) {
            if (now[b] != was[b] && !journal::IsDealtOffset(b)) {
                Fail(name + " changed outside the dealt fields, at " + std::to_string(b));
            }
        }
    }
    if (Read(s.root / "outside" / "victim.vct") != s.outside) {
        Fail("a file outside the session changed");
    }
    if (finished && parsed.State == journal::TJournalState::Uncommitted) {
        for (const std::string& name : expectBack) {
            if (Read(s.folder / name) != s.pristine.at(name) && !SetAside(s.folder)) {
                // Only where the journal was followed: one that is foreign, or names a unit
                // changed since, is set aside.
                Fail(name + " was not given its bytes from before back");
            }
        }
    }
    for (const auto& entry : fs::directory_iterator(s.folder)) {
        const std::string name = entry.path().filename().string();
        if (!files.contains(name) && name != "link.vct" &&
            name != std::string(journal::JournalName) && !IsSetAsideName(name)) {
            Fail("a file appeared: " + name);
        }
    }
    return 0;
}
