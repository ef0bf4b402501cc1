// listing_bench DIR [RUNS]: times the listings of a session folder the window makes, each on
// its own, as the file services make them: the one listing of a folder opened (EnterFolder), and
// the two it stands for, the folder list's (ListSubdirectories) and the unit list's
// (EnterDirectory "*.vct"). Prints the median of RUNS (default 7) for each, in milliseconds.
#include "platform/errors.h"
#include "platform/files/files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

double MedianMilliseconds(int runs, const std::function<std::size_t()>& listing,
                          std::size_t& entries) {
    std::vector<double> took;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        entries = listing();
        took.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(took.begin(), took.end());
    return took[took.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: listing_bench DIR [RUNS]\n", stderr);
        return 2;
    }
    const std::string dir = std::filesystem::absolute(argv[1]).lexically_normal().string();
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 7;
    const struct {
        const char* name;
        std::function<std::size_t()> listing;
    } listings[] = {
        {"EnterFolder", [&] { return platform::EnterFolder(dir).Entries.size(); }},
        {"ListSubdirectories", [&] { return platform::ListSubdirectories(dir, false).size(); }},
        {"EnterDirectory *.vct", [&] { return platform::EnterDirectory(dir, "*.vct").size(); }},
    };
    try {
        for (const auto& [name, listing] : listings) {
            std::size_t entries = 0;
            const double ms = MedianMilliseconds(runs, listing, entries);
            std::printf("%-22s %8.1f ms  (%zu entries, median of %d)\n", name, ms, entries, runs);
        }
    } catch (const platform::Exception& error) {
        std::fprintf(stderr, "%s\n", error.Message().c_str());
        return 1;
    }
    return 0;
}
