// make-sample-session DIR [N] [TRAY_SHARE]: writes a session folder to try the mixer on.
// N unit files (default 40) with varied positions, hints with and without a status-bar part,
// units on and off the Holding Tray (TRAY_SHARE of them on it, default 0.25), view flags set,
// and undo-history files beside some.
#include "platform/errors.h"
#include "platform/files/files.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using session::TUnitRecord;

// MakeUnit and UnitName both index this modulo its size, so a unit's hint and file name start with
// the same word: index 13 gives "Panther 2" in the hint and "Panther_14" in the name.
constexpr std::string_view Kinds[] = {"Tiger",  "Panther",  "Sherman", "Rifles",
                                      "Mortar", "Recon",    "HQ",      "Jeep",
                                      "Flak",   "Engineer", "Pioneer", "Scout"};
// Text for the hint after its bar. The empty entry yields a hint that ends in "|", and the entry
// with a bar of its own yields a hint with two.
constexpr std::string_view Notes[] = {"Heavy tank, 3 moves", "Screened", "Low on fuel",
                                      "Dug in|since turn 4", "",         "Veteran crew"};

// Returns 2 so that main can hand it on as the exit status, distinct from the 1 of a run that
// failed.
int Usage() {
    std::fputs("usage: make-sample-session DIR [N] [TRAY_SHARE]\n"
               "  writes N unit files (default 40) into DIR, TRAY_SHARE of them (0 to 1,\n"
               "  default 0.25) on the Holding Tray, with undo histories beside some\n",
               stderr);
    return 2;
}

bool HoldsUnitFiles(const fs::path& dir) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (session::HasUnitFileExtension(entry.path().filename().string())) {
            return true;
        }
    }
    return false;
}

// The record is filled with random bytes first and the known fields are set over them, so the
// remaining bytes vary from unit to unit. Filling later would wipe the fields already set.
TUnitRecord MakeUnit(std::mt19937& random, std::size_t index, bool onTray) {
    TUnitRecord record;
    for (auto& byte : record.Bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    std::uniform_int_distribution<std::int32_t> coordinate(-400, 2400);
    record.SetX(coordinate(random));
    record.SetY(coordinate(random));
    const std::string_view kind = Kinds[index % std::size(Kinds)];
    std::string hint = std::string(kind) + " " + std::to_string(index / std::size(Kinds) + 1);
    const std::string_view note = Notes[(index / 3) % std::size(Notes)];
    // Every fifth unit, from index 4 on, keeps a hint without a bar. Index 10 gets "Pioneer 1|Dug
    // in|since turn 4".
    if (index % 5 != 4) {
        hint += "|";
        hint += note;
    }
    record.SetHint(hint);
    // A real game may use any other value for the tray; off the tray is always 1.
    record.SetLocationCode(onTray ? static_cast<std::int32_t>(index % 3 == 0 ? 0 : 2 + index % 4)
                                  : TUnitRecord::OffTrayLocation);
    // Sets each flag to 1 or 2 by the index, never 0, which the random fill could have left there.
    for (const std::size_t offset : TUnitRecord::ViewFlagOffsets) {
        record.Bytes[offset] = static_cast<std::uint8_t>(1 + index % 2);
    }
    return record;
}

// The number alone makes each name unique, whatever its kind. Every ninth extension is in
// capitals: index 8 gives "Flak_9.VCT".
std::string UnitName(std::size_t index) {
    const std::string_view kind = Kinds[index % std::size(Kinds)];
    std::string name = std::string(kind) + "_" + std::to_string(index + 1);
    return name + (index % 9 == 8 ? ".VCT" : ".vct");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        return Usage();
    }
    const fs::path dir = argv[1];
    std::size_t count = 40;
    double trayShare = 0.25;
    if (argc >= 3) {
        const std::string_view text = argv[2];
        // The digits must reach the end of the text: "12x" stops early and "-3" does not parse as
        // an unsigned number, so both end in the usage.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        if (error != std::errc() || end != text.data() + text.size()) {
            return Usage();
        }
    }
    if (argc == 4) {
        char* end = nullptr;
        trayShare = std::strtod(argv[3], &end);
        // The negated range also refuses "nan", which strtod accepts but which fails both
        // comparisons.
        if (*end != '\0' || !(trayShare >= 0.0 && trayShare <= 1.0)) {
            return Usage();
        }
    }

    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "make-sample-session: cannot make %s: %s\n", dir.string().c_str(),
                     error.message().c_str());
        return 1;
    }
    if (HoldsUnitFiles(dir)) {
        std::fprintf(stderr, "make-sample-session: %s already holds unit files; not writing\n",
                     dir.string().c_str());
        return 1;
    }

    // The seed is fixed so that a session can be made again with the same arguments. The tray
    // choice and the records draw from this one generator, so an added or moved draw changes the
    // units after it.
    std::mt19937 random(20261230u);
    std::bernoulli_distribution onTray(trayShare);
    std::size_t trayUnits = 0;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            // Each unit is drawn by itself, so the share is a probability and not a quota: 40
            // units at 0.25 need not put exactly 10 on the tray. The real number is counted for
            // the closing message.
            const bool tray = onTray(random);
            trayUnits += tray ? 1 : 0;
            const std::string name = UnitName(i);
            session::SaveUnitFile((dir / name).string(), MakeUnit(random, i, tray));
            // Units 1, 4, 7 and so on go without an undo history, so the session holds both sorts.
            if (i % 3 != 1) {
                const std::string undo = "undo history of " + name + "\n";
                platform::CreateFileExclusive(
                    (dir / session::UndoFileName(name)).string(),
                    {reinterpret_cast<const std::uint8_t*>(undo.data()), undo.size()});
            }
        }
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "make-sample-session: %s\n", e.what());
        return 1;
    }
    std::printf("wrote %zu unit files (%zu on the Holding Tray) into %s\n", count, trayUnits,
                dir.string().c_str());
    return 0;
}
