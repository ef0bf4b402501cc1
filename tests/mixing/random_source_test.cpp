/*
 * Checks how raw 32-bit draws become unbiased numbers below n, and how a seed comes from the time
 * of day. A scripted engine fixes the draws, so a test sees both the result and how many draws it
 * took. The seeded generator is judged by counts over many draws, the seed by fixed points in
 * time.
 */
#include "mixing/random_source.h"
#include "platform/errors.h"

#include <climits>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

namespace {

// An engine that gives the draws a test lists, and counts them.
struct ScriptedEngine {
    static constexpr std::uint32_t min() { return 0; }
    static constexpr std::uint32_t max() { return UINT32_MAX; }
    std::uint32_t operator()() {
        // front() on an empty deque is undefined, so a case must list every draw it will use up.
        const std::uint32_t next = draws.front();
        draws.pop_front();
        ++used;
        return next;
    }
    std::deque<std::uint32_t> draws;
    int used = 0;
};

// Draws in the incomplete top block of n values would favour the low results: they are thrown
// back. 2^32 = 3 * 1431655765 + 1, so for n = 3 only UINT32_MAX is out.
TEST(UniformBelowTest, ThrowsBackTheIncompleteTopBlock) {
    struct Case {
        std::uint32_t n;
        std::vector<std::uint32_t> draws;
        std::uint32_t result;
        int used;
    };
    // For n = 0x80000001 only one whole block fits into 2^32, so the draw 0x80000001 is thrown
    // back and 0x80000000 is the largest one kept.
    const Case cases[] = {
        {3, {UINT32_MAX, 7}, 1, 2},
        {3, {UINT32_MAX - 1}, (UINT32_MAX - 1) % 3, 1},
        {65536, {UINT32_MAX}, 65535, 1}, // 2^32 divides evenly: nothing thrown back
        {65535, {UINT32_MAX, UINT32_MAX, 65535}, 0, 3},
        {1, {UINT32_MAX}, 0, 1},
        {0x80000001u, {0x80000001u, 0x80000000u}, 0x80000000u, 2},
    };
    for (const Case& c : cases) {
        ScriptedEngine engine{{c.draws.begin(), c.draws.end()}};
        EXPECT_EQ(mixing::UniformBelow(engine, c.n), c.result) << "n = " << c.n;
        EXPECT_EQ(engine.used, c.used) << "n = " << c.n;
    }
}

TEST(RandomSourceTest, DrawsStayInRangeAndReachEveryValue) {
    mixing::TRandomSource random;
    random.Seed(12345);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 7000; ++i) {
        const std::uint32_t value = random.Random(7);
        ASSERT_LT(value, 7u);
        ++seen[value];
    }
    // A fair share is 1000 with a standard deviation near 29, so these bounds lie far outside
    // chance.
    for (const int count : seen) {
        EXPECT_GT(count, 800) << "far from one in seven";
        EXPECT_LT(count, 1200) << "far from one in seven";
    }
    EXPECT_THROW(random.Random(0), platform::ERangeError);
}

TEST(RandomSourceTest, SeedIsMillisecondsSinceMidnightUtc) {
    using namespace std::chrono;
    const sys_days day = year{2026} / December / 30;
    // Noon on the last day of 1969 is -43,200,000 ms from the epoch: times before it must still
    // count forward from their own midnight.
    const struct {
        system_clock::time_point when;
        std::uint32_t expected;
    } cases[] = {
        {system_clock::time_point{}, 0},
        {day + hours{23} + minutes{59} + seconds{59} + milliseconds{999}, 86'399'999},
        {day + hours{1} + milliseconds{5}, 3'600'005},
        {sys_days{year{1969} / December / 31} + hours{12}, 43'200'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mixing::MillisecondsSinceMidnightUtc(c.when), c.expected);
    }
}

} // namespace
