// libFuzzer target: a session folder opened with whatever journal bytes the fuzzer makes, and
// the recovery checked to write only where it may. An input is taken two ways, by its first
// byte: as the journal's bytes themselves, or as the recipe of a journal this version could
// have written (real unit names, their real checksums, dealt bytes, part of the deal already
// on the disk), so that rolling back and forward is reached as often as refusing.
//
// What must hold after every recovery, or the target aborts:
// - a unit file one record long differs from its bytes before only where a deal of what it
//   holds now could change it, and a file of any other length not at all;
// - a unit the journal names with its true checksum, whose file held its bytes from before or
//   the dealt ones at each dealt offset, is back to its bytes from before after a roll-back;
// - nothing outside the session changes, and no file appears but the set-aside journal;
// - a journal is removed without being followed only when it is shorter than its header says.
// The judge, and the journals of the recipes, go by a model of the journal's layout and of the
// deal written here from the layouts alone, never by the reader or the checks under test.
#include "journal/checksum.h"
#include "journal/journal_format.h"
#include "platform/errors.h"
#include "session/unit_record.h"
#include "tests/support/recovered_notice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The journal as a run writes it, and what a deal does to a record: facts of the two files'
// layouts, told again here so that the judge cannot agree with a wrong reader.
namespace model {

using session::TUnitRecord;

//   header  "TrayMixJ", version (u32), entry count (u32), length of the entries (u32), CRC-32C
//           of those 20 bytes (u32)
//   entry   name length (u16), name, CRC-32C of the record before (u32), flags (u8), count of
//           dealt bytes (u8), per byte: offset (u16), before (u8), after (u8); then the CRC-32C
//           of the entry's bytes so far (u32)
//   commit  "Commit!\n", and after it, from version 4, maybe "Ended!!\n"
constexpr std::string_view Magic = "TrayMixJ";
constexpr std::string_view Mark = "Commit!\n";
constexpr std::string_view Ended = "Ended!!\n";
constexpr std::uint32_t Version = 4;
constexpr std::uint32_t VersionUnended = 3; // without the ended mark
constexpr std::uint32_t VersionBefore = 2;  // without the flags byte either
constexpr std::size_t HeaderSize = 24;

struct DealtByte {
    std::uint16_t offset;
    std::uint8_t before;
    std::uint8_t after;
};

struct Entry {
    std::string name;
    std::uint32_t beforeChecksum = 0;
    std::vector<DealtByte> bytes;
};

void Put(Bytes& out, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= std::uint32_t{bytes[at + i]} << (8 * i);
    }
    return value;
}

Bytes Encode(const std::vector<Entry>& entries) {
    Bytes body;
    for (const Entry& entry : entries) {
        const std::size_t start = body.size();
        Put(body, static_cast<std::uint32_t>(entry.name.size()), 2);
        body.insert(body.end(), entry.name.begin(), entry.name.end());
        Put(body, entry.beforeChecksum, 4);
        body.push_back(0); // no undo history
        body.push_back(static_cast<std::uint8_t>(entry.bytes.size()));
        for (const DealtByte& byte : entry.bytes) {
            Put(body, byte.offset, 2);
            body.push_back(byte.before);
            body.push_back(byte.after);
        }
        Put(body, journal::Crc32c(std::span(body).subspan(start)), 4);
    }
    Bytes out(Magic.begin(), Magic.end());
    Put(out, Version, 4);
    Put(out, static_cast<std::uint32_t>(entries.size()), 4);
    Put(out, static_cast<std::uint32_t>(body.size()), 4);
    Put(out, journal::Crc32c(out), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Cut short while it was written, as the journal itself shows: fewer bytes than a header, all
// of them the magic's; or a whole, sound header of ours whose length runs past the file's end.
bool CutShort(const Bytes& journal) {
    const std::size_t seen = std::min(journal.size(), Magic.size());
    if (!std::equal(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(seen),
                    Magic.begin())) {
        return false;
    }
    if (journal.size() < HeaderSize) {
        return true;
    }
    const std::uint32_t version = Get32(journal, 8);
    return Get32(journal, 20) == journal::Crc32c(std::span(journal).first(20)) &&
           (version == Version || version == VersionUnended || version == VersionBefore) &&
           journal.size() - HeaderSize < Get32(journal, 16);
}

// The fields a deal writes: X and Y, the hint's length byte and its 255 characters, the two
// view flags.
bool InDealtField(std::size_t offset) {
    return (offset >= TUnitRecord::XOffset && offset < TUnitRecord::YOffset + 4) ||
           (offset >= TUnitRecord::HintOffset && offset < TUnitRecord::HintOffset + 256) ||
           offset == TUnitRecord::ViewFlagOffsets[0] || offset == TUnitRecord::ViewFlagOffsets[1];
}

// Where a deal of `record` could make it differ: X and Y, the hint's length byte, the byte
// behind its short part where the bar goes (none when the short part fills the field), the two
// view flags. A roll-back gives a unit back its bytes from before, so it differs from what the
// unit held only there.
bool DealMayChange(const Bytes& record, std::size_t offset) {
    const std::size_t hint = TUnitRecord::HintOffset;
    const std::size_t length = record[hint];
    std::size_t shortPart = 0;
    while (shortPart < length && record[hint + 1 + shortPart] != '|') {
        ++shortPart;
    }
    const bool bar = shortPart < 255 && offset == hint + 1 + shortPart;
    return (offset >= TUnitRecord::XOffset && offset < TUnitRecord::YOffset + 4) ||
           offset == hint || bar || offset == TUnitRecord::ViewFlagOffsets[0] ||
           offset == TUnitRecord::ViewFlagOffsets[1];
}

} // namespace model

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
// `expectBack` the units that a roll-back must give back whole. `whole` says whether the
// journal is all there, without a commit mark.
Bytes FromRecipe(Input in, std::map<std::string, Bytes>& files,
                 std::vector<std::string>& expectBack, bool& whole) {
    std::vector<model::Entry> entries;
    const int count = in.Next() % 5;
    for (int e = 0; e < count; ++e) {
        model::Entry entry;
        entry.name = RecipeNames[in.Next() % RecipeNames.size()];
        const auto found = files.find(entry.name);
        const bool real = found != files.end() && found->second.size() == session::UnitRecordSize;
        const bool trueChecksum = real && in.Next() % 4 != 0;
        entry.beforeChecksum =
            trueChecksum ? journal::Crc32c(found->second) : in.Next() * 0x01010101u;
        const int dealt = in.Next() % 14;
        int offset = 0;
        for (int b = 0; b < dealt; ++b) {
            offset += 1 + in.Next() % 400;
            const auto at = static_cast<std::uint16_t>(offset % 1700);
            if (!entry.bytes.empty() && at <= entry.bytes.back().offset) {
                continue;
            }
            const std::uint8_t before =
                real && at < session::UnitRecordSize ? found->second[at] : in.Next();
            entry.bytes.push_back({at, before, in.Next()});
        }
        // Part of the deal reached the file.
        const std::uint8_t reached = in.Next();
        if (real) {
            for (std::size_t b = 0; b < entry.bytes.size(); ++b) {
                const auto& byte = entry.bytes[b];
                if (((reached >> (b % 8)) & 1) != 0 && model::InDealtField(byte.offset)) {
                    found->second[byte.offset] = byte.after;
                }
            }
        }
        if (trueChecksum) {
            expectBack.push_back(entry.name);
        }
        entries.push_back(std::move(entry));
    }
    Bytes journal = model::Encode(entries);
    const std::uint8_t ending = in.Next();
    whole = ending % 4 == 0;
    if (ending % 4 == 1 || ending % 4 == 3) {
        journal.insert(journal.end(), model::Mark.begin(), model::Mark.end());
        if (ending % 4 == 3) {
            // A run that said it was done and kept its record for undo histories left.
            journal.insert(journal.end(), model::Ended.begin(), model::Ended.end());
        }
    } else if (ending % 4 == 2) {
        journal.resize(in.Next() % journal.size());
    }
    return journal;
}

// A name a journal is set aside under: the journal's, with a kind and maybe a time stamp after.
bool IsSetAsideName(const std::string& name) {
    return name.starts_with(journal::Journal + ".");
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
    bool whole = false;
    Bytes journal;
    if (size > 0 && data[0] % 2 == 0) {
        journal = FromRecipe({data + 1, size - 1}, files, expectBack, whole);
    } else {
        journal.assign(data + (size > 0 ? 1 : 0), data + size);
    }
    for (const auto& [name, bytes] : files) {
        Write(s.folder / name, bytes);
    }
    Write(s.folder / journal::Journal, journal);

    bool finished = true;
    std::string notice;
    try {
        notice = testing_support::RecoveredNotice(s.folder.string());
    } catch (const platform::Exception&) {
        finished = false; // a recovery that cannot finish: the journal stays
    }
    if (finished && notice.empty() && !journal.empty() && !model::CutShort(journal)) {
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
        if (now.size() != session::UnitRecordSize && now != was) {
            Fail(name + ", no unit record, changed");
        }
        for (std::size_t b = 0; b < now.size(); ++b) {
            if (now[b] != was[b] && !model::DealMayChange(now, b)) {
                Fail(name + " changed where no deal of it could, at " + std::to_string(b));
            }
        }
    }
    if (Read(s.root / "outside" / "victim.vct") != s.outside) {
        Fail("a file outside the session changed");
    }
    if (finished && whole) {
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
        if (!files.contains(name) && name != "link.vct" && name != journal::Journal &&
            !IsSetAsideName(name)) {
            Fail("a file appeared: " + name);
        }
    }
    return 0;
}
