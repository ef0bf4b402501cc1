// mix_bench DIR: one mixing run on the session DIR, answered Yes, its notices on stdout. DIR is
// opened as the window opens a folder: a journal an interrupted run left there is recovered
// first. mix_bench --cancel DIR: the same, with the question answered Cancel.
// mix_bench --floor DIR: the same file input and output with bare system calls and nothing
// else, one file at a time.
#include "bench/floor_run.h"
#include "mixing/mix_holding_tray.h"
#include "mixing/session_journal.h"
#include "platform/errors.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int Usage() {
    std::fputs("usage: mix_bench [--floor | --cancel] DIR\n", stderr);
    return 2;
}

int MixRun(const std::string& dir, bool answer) {
    try {
        const std::string sessionDir = std::filesystem::absolute(dir).lexically_normal().string();
        session::UnitFileList unitFiles;
        unitFiles.ChooseSessionDirectory(sessionDir);
        const auto notify = [](const std::string& text) {
            std::puts(text.c_str());
            std::fflush(stdout);
        };
        if (const std::string notice = mixing::RecoverSession(sessionDir); !notice.empty()) {
            notify(notice);
        }
        platform::TStringList trayPositions;
        mixing::TRandomSource random;
        random.SeedFromClock();
        mixing::MixHoldingTray({unitFiles,
                                sessionDir,
                                trayPositions,
                                random,
                                [answer](const std::string&) { return answer; },
                                notify,
                                {}});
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
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) {
        return bench::FloorRun(argv[2]);
    }
    return Usage();
}
