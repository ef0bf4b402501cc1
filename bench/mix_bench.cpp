// mix_bench DIR: one mixing run on the session DIR, answered Yes, its notices on stdout. DIR is
// opened as the window opens a folder: a journal an interrupted run left there is recovered
// first. mix_bench --cancel DIR: the same, with the question answered Cancel.
// mix_bench --floor DIR: the least a run can cost and still do what it owes the session (one
// listing, the exclusive reads, the journal and its syncs, the deal in place, the commit, the
// undo deletions), with bare system calls and nothing else, one file at a time.
// mix_bench --pulses DIR: a run as the first, printing the longest wait between two of the
// run's pulses (the points where a window paints), the last one up to the notice included; and
// the same of the recovery of a journal found in DIR first.
#include "bench/floor_run.h"
#include "journal/recovery.h"
#include "mixing/mix_holding_tray.h"
#include "platform/errors.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

int Usage() {
    std::fputs("usage: mix_bench [--floor | --cancel | --pulses] DIR\n", stderr);
    return 2;
}

// The longest wait between two pulses of a run, and how many there were.
class TPulseGaps {
public:
    void Pulse() {
        const auto now = std::chrono::steady_clock::now();
        if (count_++ > 0) {
            longest_ = std::max(longest_, now - last_);
        }
        last_ = now;
    }
    void Print() const {
        const std::chrono::duration<double, std::milli> longest = longest_;
        std::printf("pulses: %zu, longest wait between two: %.1f ms\n", count_, longest.count());
    }

private:
    std::size_t count_ = 0;
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::duration longest_{};
};

int MixRun(const std::string& dir, bool answer, TPulseGaps* gaps = nullptr) {
    try {
        const std::string sessionDir = std::filesystem::absolute(dir).lexically_normal().string();
        session::UnitFileList unitFiles;
        unitFiles.ChooseSessionDirectory(sessionDir);
        const auto notify = [gaps](const std::string& text) {
            if (gaps != nullptr) {
                gaps->Pulse();
            }
            std::puts(text.c_str());
            std::fflush(stdout);
        };
        // A recovery's pulses are timed apart from the run's: the recovery's are the start-up's.
        TPulseGaps recoveryGaps;
        journal::RecoverSession(
            sessionDir, [&notify](const journal::TNotice& notice) { notify(notice.Text); },
            gaps != nullptr ? std::function<void()>([&recoveryGaps] { recoveryGaps.Pulse(); })
                            : std::function<void()>());
        if (gaps != nullptr) {
            std::fputs("recovery ", stdout);
            recoveryGaps.Print();
        }
        platform::TStringList trayPositions;
        mixing::TRandomSource random;
        random.SeedFromClock();
        mixing::MixHoldingTray({unitFiles, sessionDir, trayPositions, random,
                                [answer](const std::string&) { return answer; }, notify,
                                gaps != nullptr ? std::function<void()>([gaps] { gaps->Pulse(); })
                                                : std::function<void()>()});
        if (gaps != nullptr) {
            gaps->Print();
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s.\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && argv[1][0] != '-') {
        return MixRun(argv[1], true);
    }
    if (argc == 3 && std::strcmp(argv[1], "--cancel") == 0) {
        return MixRun(argv[2], false);
    }
    if (argc == 3 && std::strcmp(argv[1], "--pulses") == 0) {
        TPulseGaps gaps;
        return MixRun(argv[2], true, &gaps);
    }
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) {
        return bench::FloorRun(argv[2]);
    }
    return Usage();
}
