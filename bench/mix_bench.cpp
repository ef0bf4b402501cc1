// mix_bench DIR: one mixing run on the session DIR, answered Yes, its notice on stdout.
// mix_bench --floor DIR: the same file input and output with bare system calls and nothing
// else, the least any run could cost.
#include "bench/floor_run.h"
#include "mixing/mix_holding_tray.h"
#include "platform/errors.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int Usage() {
    std::fputs("usage: mix_bench [--floor] DIR\n", stderr);
    return 2;
}

int MixRun(const std::string& dir) {
    try {
        const std::string sessionDir = std::filesystem::absolute(dir).lexically_normal().string();
        session::UnitFileList unitFiles;
        unitFiles.ChooseSessionDirectory(sessionDir);
        platform::TStringList trayPositions;
        mixing::TRandomSource random;
        random.SeedFromClock();
        mixing::MixHoldingTray({unitFiles, sessionDir, trayPositions, random,
                                [](const std::string&) { return true; },
                                [](const std::string& text) { std::puts(text.c_str()); }});
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s.\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && argv[1][0] != '-') {
        return MixRun(argv[1]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) {
        return bench::FloorRun(argv[2]);
    }
    return Usage();
}
