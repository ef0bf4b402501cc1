// salvage_bench read DIR: reads the journal of the session DIR as recovery reads it, and prints
// how long that took. salvage_bench recover DIR: recovers it as opening the folder does, and
// prints how long that took, how many units it looked at or recovered, and the notice's start.
// bench/salvage runs both on the hostile journals it makes, and on a clean recovery, for their
// time and peak memory.
#include "journal/journal_format.h"
#include "journal/recovery.h"
#include "platform/errors.h"
#include "platform/files/files.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Read() {
    const Clock::time_point start = Clock::now();
    platform::TLockedFile file;
    if (platform::TLockedFile::Open(journal::Journal, false, file) !=
        platform::TLockedFile::TOpen::Held) {
        std::fputs("salvage_bench: no journal to read\n", stderr);
        return 1;
    }
    std::vector<std::uint8_t> content;
    (void)file.ReadAll(content, journal::MaxJournalSize());
    std::printf("read: %.1f ms, %zu bytes\n", MillisecondsSince(start), content.size());
    return 0;
}

int Recover(const std::string& dir) {
    std::size_t pulses = 0;
    std::string told;
    const Clock::time_point start = Clock::now();
    try {
        journal::RecoverSession(
            dir, [&told](const journal::TNotice& notice) { told += notice.Text; },
            [&pulses] { ++pulses; });
    } catch (const platform::Exception& error) {
        told = "error: " + error.Message();
    }
    const double ms = MillisecondsSince(start);
    constexpr std::size_t shown = 160;
    std::printf("recover: %.1f ms, %zu units looked at or recovered; %s%s\n", ms, pulses,
                told.substr(0, shown).c_str(), told.size() > shown ? "..." : "");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::string_view(argv[1]) != "read" && std::string_view(argv[1]) != "recover")) {
        std::fputs("usage: salvage_bench read|recover DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[2];
    try {
        platform::SetCurrentDir(dir);
        return std::string_view(argv[1]) == "read" ? Read() : Recover(dir);
    } catch (const platform::Exception& error) {
        std::fprintf(stderr, "salvage_bench: %s\n", error.Message().c_str());
        return 1;
    }
}
