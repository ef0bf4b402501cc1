/*
 * Turns a clock time into a seed below 86,400,000 and refuses a draw from an empty range.
 */
#include "mixing/random_source.h"

#include "platform/errors.h"

namespace mixing {

std::uint32_t MillisecondsSinceMidnightUtc(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch());
    // floor rounds down even before 1970, so the remainder is never negative.
    const auto sinceMidnight = sinceEpoch - floor<days>(sinceEpoch);
    return static_cast<std::uint32_t>(sinceMidnight.count());
}

std::uint32_t TRandomSource::Random(std::uint32_t n) {
    if (n == 0) {
        throw platform::ERangeError();
    }
    return UniformBelow(engine_, n);
}

} // namespace mixing
