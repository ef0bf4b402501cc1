// Work on many small files shared out among a few threads: where a file operation is mostly
// waiting (for the disk, for Wine's server), several at once take less time than one by one.
#pragma once

#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

// Does job(k) for every k below `count`, `workers` at once, the calling thread among them. The
// job catches what it raises: an exception leaving it on another thread ends the program.
template <typename Job> void AtOnce(std::size_t count, unsigned workers, const Job& job) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next++; k < count; k = next++) {
            job(k);
        }
    };
    std::vector<std::jthread> helpers;
    for (unsigned w = 1; w < workers && w < count; ++w) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no thread to be had: fewer workers do the same work
        }
    }
    work();
}

} // namespace platform
