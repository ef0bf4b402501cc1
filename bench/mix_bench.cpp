// mix_bench DIR: one mixing run on the session DIR, answered Yes, its notices on stdout. DIR is
// opened as the window opens a folder: a journal an interrupted run left there is recovered
// first. mix_bench --cancel DIR: the same, with the question answered Cancel.
// mix_bench --floor DIR: the least a run can cost and still do what it owes the session (one
// listing, the exclusive reads, the journal and its syncs, the deal in place, the commit, the
// undo deletions), with bare system calls and nothing else, one file at a time.
// mix_bench --pulses DIR: a run as the first, printing the longest wait between two of the
// run's pulses (the points where a window paints), the last one up to the notice included, and
// how long the progress shown from its counts stood at 1 while work went on; and the same of
// the recovery of a journal found in DIR first.
//
// For tests, from the environment (the program TrayMixer reads neither):
// TRAYMIXER_FAULT_PLAN: a fault plan (platform/files/fault_plan.h) for the file services, e.g.
//   "kill:Write:3", "fail:Stat:5+", "kill:any:40"; with the item "count", the calls of each kind
//   are printed to stderr when the process ends by itself, with the words of each failure a plan
//   can make.
// TRAYMIXER_SEED: the seed of the deal's random source instead of the clock, so that two runs
//   (of either build) on one session deal alike.
#include "bench/floor_run.h"
#include "journal/recovery.h"
#include "mixing/mix_holding_tray.h"
#include "platform/errors.h"
#include "platform/files/arguments.h"
#include "platform/files/fault_plan.h"
#include "platform/files/files.h"
#include "platform/shown_name.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

int Usage() {
    std::fputs("usage: mix_bench [--floor | --cancel | --pulses] DIR\n", stderr);
    return 2;
}

// The seed a test gives, if any; a seed that cannot be read stops the bench, so that a test
// never takes a clock-seeded deal for the one it asked for.
struct TSeed {
    bool valid = true;
    std::optional<std::uint32_t> value;
};
TSeed SeedFromEnvironment() {
    const char* const text = std::getenv("TRAYMIXER_SEED");
    if (text == nullptr) {
        return {};
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || value > UINT32_MAX || *text == '-') {
        return {false, std::nullopt};
    }
    return {true, static_cast<std::uint32_t>(value)};
}
std::optional<std::uint32_t> seed;

void PrintCounts(const platform::TFaultPlan& plan) {
    std::fputs("file calls:", stderr);
    for (std::size_t kind = 0; kind < platform::FileOpNames.size(); ++kind) {
        const std::string_view name = platform::FileOpNames[kind];
        std::fprintf(stderr, " %.*s=%zu", static_cast<int>(name.size()), name.data(),
                     plan.Count(static_cast<platform::FileOp>(kind)));
    }
    std::fprintf(stderr, " any=%zu\n", plan.CountAll());
    const std::pair<const char*, platform::InjectedError> errors[] = {
        {"io", platform::InjectedError::InputOutput},
        {"full", platform::InjectedError::DiskFull},
        {"denied", platform::InjectedError::AccessDenied}};
    for (const auto& [name, error] : errors) {
        std::fprintf(stderr, "fault words %s: %s\n", name,
                     platform::InjectedErrorText(error).c_str());
    }
}

// The longest wait between two pulses of a run, and how many there were; and how long the
// progress a window shows from the counts of pulses ahead stood at 1 while work went on, up to
// the first box (which takes the progress away) or the end.
class TPulseGaps {
public:
    void Pulse() {
        Gap();
        ++since_;
        if (told_ && since_ == ahead_ && !full_) {
            full_ = std::chrono::steady_clock::now();
        }
    }
    void Ahead(std::size_t pulses) {
        Stop();
        told_ = true;
        ahead_ = pulses;
        since_ = 0;
        if (pulses == 0) {
            full_ = std::chrono::steady_clock::now();
        }
    }
    // A box: the progress is taken away, and the work after it tells its own counts.
    void Told() {
        Gap();
        Stop();
        told_ = false;
    }
    void Print() {
        Stop();
        const std::chrono::duration<double, std::milli> longest = longest_;
        const std::chrono::duration<double, std::milli> atOne = atOne_;
        std::printf("pulses: %zu, longest wait between two: %.1f ms, progress at 1 while work "
                    "went on: %.1f ms\n",
                    count_, longest.count(), atOne.count());
    }

private:
    void Gap() {
        const auto now = std::chrono::steady_clock::now();
        if (count_++ > 0) {
            longest_ = std::max(longest_, now - last_);
        }
        last_ = now;
    }
    void Stop() {
        if (full_) {
            atOne_ += std::chrono::steady_clock::now() - *full_;
            full_.reset();
        }
    }

    std::size_t count_ = 0;
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::duration longest_{};
    bool told_ = false;
    std::size_t ahead_ = 0;
    std::size_t since_ = 0;
    std::optional<std::chrono::steady_clock::time_point> full_; // since the count was met
    std::chrono::steady_clock::duration atOne_{};
};

int MixRun(const std::string& dir, bool answer, TPulseGaps* gaps = nullptr) {
    try {
        // Entered as the program enters the folder it is given, then named as the system names
        // the working directory: any path the program takes ("\\?\" forms too) is the folder
        // it names, not what a reading of its text makes of it.
        platform::SetCurrentDir(dir);
        const std::string sessionDir = platform::GetCurrentDir();
        session::UnitFileList unitFiles;
        unitFiles.ChooseSessionDirectory(sessionDir);
        const auto notify = [gaps](const std::string& text) {
            if (gaps != nullptr) {
                gaps->Told();
            }
            // Whatever made the words, no name in them acts on the terminal.
            std::puts(platform::ShownName(text).c_str());
            std::fflush(stdout);
        };
        // A recovery's pulses are timed apart from the run's: the recovery's are the start-up's.
        TPulseGaps recoveryGaps;
        journal::RecoverSession(
            sessionDir,
            [&](const journal::TNotice& notice) {
                if (gaps != nullptr) {
                    recoveryGaps.Told();
                }
                std::puts(notice.Text.c_str());
                std::fflush(stdout);
            },
            gaps != nullptr ? std::function<void()>([&recoveryGaps] { recoveryGaps.Pulse(); })
                            : std::function<void()>(),
            gaps != nullptr
                ? journal::TPulsesAhead([&recoveryGaps](std::size_t n) { recoveryGaps.Ahead(n); })
                : journal::TPulsesAhead());
        if (gaps != nullptr) {
            std::fputs("recovery ", stdout);
            recoveryGaps.Print();
        }
        platform::TStringList trayPositions;
        mixing::TRandomSource random;
        if (seed) {
            random.Seed(*seed);
        } else {
            random.SeedFromClock();
        }
        mixing::MixHoldingTray({unitFiles,
                                sessionDir,
                                trayPositions,
                                random,
                                [answer](const std::string&) { return answer; },
                                notify,
                                gaps != nullptr ? std::function<void()>([gaps] { gaps->Pulse(); })
                                                : std::function<void()>(),
                                {},
                                gaps != nullptr ? std::function<void(std::size_t)>(
                                                      [gaps](std::size_t n) { gaps->Ahead(n); })
                                                : std::function<void(std::size_t)>()});
        if (gaps != nullptr) {
            gaps->Print();
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s.\n", platform::ShownName(e.what()).c_str());
        return 1;
    }
}

} // namespace

// `arguments`: after the program's name, in UTF-8, as the program reads its own (on Windows
// from the wide command line: the C run time's ANSI argv makes "Σession" "Session").
int Bench(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && !arguments[0].starts_with('-')) {
        return MixRun(arguments[0], true);
    }
    if (arguments.size() == 2 && arguments[0] == "--cancel") {
        return MixRun(arguments[1], false);
    }
    if (arguments.size() == 2 && arguments[0] == "--pulses") {
        TPulseGaps gaps;
        return MixRun(arguments[1], true, &gaps);
    }
    if (arguments.size() == 2 && arguments[0] == "--floor") {
        return bench::FloorRun(arguments[1]);
    }
    return Usage();
}

int main(int argc, char** argv) {
    const TSeed given = SeedFromEnvironment();
    if (!given.valid) {
        std::fputs("mix_bench: TRAYMIXER_SEED is no number from 0 to 4294967295\n", stderr);
        return 2;
    }
    seed = given.value;
    const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
    const char* const planText = std::getenv("TRAYMIXER_FAULT_PLAN");
    if (planText == nullptr) {
        return Bench(arguments);
    }
    std::optional<platform::TFaultPlan> plan = platform::TFaultPlan::Parse(planText);
    if (!plan) {
        std::fprintf(stderr, "mix_bench: TRAYMIXER_FAULT_PLAN \"%s\" is no fault plan\n", planText);
        return 2;
    }
    platform::SetFileOperationHook(&*plan);
    const int status = Bench(arguments);
    platform::SetFileOperationHook(nullptr);
    if (plan->Counting()) {
        PrintCounts(*plan);
    }
    return status;
}
