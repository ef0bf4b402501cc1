// Work on many small files shared out among a few threads: where a file operation is mostly
// waiting (for the disk, for Wine's server), several at once take less time than one by one.
#pragma once

#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <type_traits>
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

// Does job(i) for every i below `count`, `batchSize` at a time and `workers` at once within a
// batch. After each batch, in order, calls pulse() and then use(i, what job(i) returned) for
// each of its items; the first failure in that order is raised there, as if the jobs had run
// one by one. One at a time, with a pulse after each, while a file-operation hook counts the
// operations, which it must see in order.
template <typename Job, typename Use, typename Pulse>
void InBatches(std::size_t count, unsigned workers, std::size_t batchSize, const Job& job,
               const Use& use, const Pulse& pulse) {
    struct TDone {
        std::invoke_result_t<const Job&, std::size_t> Result{};
        std::exception_ptr Error;
    };
    if (FileOperationHookSet()) {
        workers = 1;
        batchSize = 1;
    }
    std::vector<TDone> batch;
    for (std::size_t first = 0; first < count; first += batchSize) {
        batch.assign(std::min(batchSize, count - first), TDone{});
        AtOnce(batch.size(), workers, [&](std::size_t k) {
            try {
                batch[k].Result = job(first + k);
            } catch (const std::exception&) {
                batch[k].Error = std::current_exception();
            }
        });
        for (std::size_t k = 0; k < batch.size(); ++k) {
            pulse();
            if (batch[k].Error) {
                std::rethrow_exception(batch[k].Error);
            }
            use(first + k, batch[k].Result);
        }
    }
}

} // namespace platform
