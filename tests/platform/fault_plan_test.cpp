/*
 * Checks the text form of fault plans and what an installed plan does to the file services. The
 * first tests only parse: which texts are plans, which are refused, and that the kinds of call can
 * be named. The fixture's tests parse a plan, install it as the hook of the file services, make
 * real calls in a temporary folder, and then look at which calls failed, with which words, and
 * what the plan counted. The plan is parsed first and outlives its installation, since the hook is
 * a bare pointer to it.
 */
#include "platform/errors.h"
#include "platform/files/fault_plan.h"
#include "platform/files/files.h"
#include "tests/support/session_fixture.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::FileOp;
using platform::TFaultPlan;

// A plan installed for one test, taken away however it ends.
class Installed {
public:
    // Only the address is handed over, so the plan is declared before this object and is destroyed
    // after it.
    explicit Installed(TFaultPlan& plan) { platform::SetFileOperationHook(&plan); }
    // A copy's destructor would take the hook away while the first object still stands for it.
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    // Clears the hook instead of putting an earlier one back, so installations are not nested.
    ~Installed() { platform::SetFileOperationHook(nullptr); }
};

TEST(FaultPlanTest, ReadsEveryFormOfItsSyntax) {
    for (const char* text :
         {"count", "kill:Write:3", "fail:Stat:5+", "kill:any:40", "fail:any:1:full",
          "fail:JournalSync:2+:denied", "fail:Read:1:io,kill:Sync:2,count"}) {
        EXPECT_TRUE(TFaultPlan::Parse(text).has_value()) << text;
    }
}

// Calls are numbered from 1, kinds are spelled exactly, "+" and an error word go with "fail" only,
// and one bad or empty item refuses the whole list.
TEST(FaultPlanTest, RefusesWhatIsNoPlan) {
    // A plan misread as one without faults would let a test pass for a run it never made.
    for (const char* text :
         {"", "kill", "kill:Write", "kill:Write:0", "kill:Write:-1", "kill:Write:x", "kill:write:3",
          "kill:Write:3+", "kill:Write:3:io", "fail:Stat:5:slow", "stop:Stat:5", "fail:Stat:5++",
          "fail:Stat:+", "kill:Write:3,", ",count", "fail:Stat:5:io:io", "fail:Stat: 5",
          "count,kill:Nothing:1"}) {
        EXPECT_FALSE(TFaultPlan::Parse(text).has_value()) << text;
    }
}

TEST(FaultPlanTest, NamesEveryKindOfCall) {
    for (std::size_t kind = 0; kind < platform::FileOpNames.size(); ++kind) {
        const std::string text = "kill:" + std::string(platform::FileOpNames[kind]) + ":1";
        EXPECT_TRUE(TFaultPlan::Parse(text).has_value()) << text;
    }
    // The loop above would pass with the names in any order; these pin a name to its enum value.
    EXPECT_EQ(platform::FileOpNames[static_cast<std::size_t>(FileOp::HeldRead)], "HeldRead");
    EXPECT_EQ(platform::FileOpNames[static_cast<std::size_t>(FileOp::Stat)], "Stat");
    EXPECT_EQ(platform::FileOpNames[static_cast<std::size_t>(FileOp::Rename)], "Rename");
    EXPECT_EQ(platform::FileOpNames[static_cast<std::size_t>(FileOp::WholePlainRead)],
              "WholePlainRead");
}

class FaultPlanFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests name a.vct without a folder, so it must resolve in the temporary one.
        fs::current_path(dir.Path());
        testing_support::WriteBytes(dir / "a.vct", {1, 2, 3});
    }
    // Whether a read of a.vct fails, and with which words.
    static std::optional<std::string> ReadFails() {
        std::uint8_t buffer[8] = {};
        try {
            platform::ReadFileExclusive("a.vct", buffer);
            // No value means the read worked: EXPECT_FALSE(ReadFails()) expects a success.
            return std::nullopt;
        } catch (const platform::Exception& e) {
            return e.Reason();
        }
    }
    testing_support::TempDir dir;
};

TEST_F(FaultPlanFilesTest, FailsTheKthCallOfItsKindOnce) {
    std::optional<TFaultPlan> plan = TFaultPlan::Parse("fail:Read:2");
    ASSERT_TRUE(plan);
    const Installed installed(*plan);
    std::vector<bool> failed;
    for (int i = 0; i < 4; ++i) {
        failed.push_back(ReadFails().has_value());
        platform::FileState("a.vct"); // another kind, not counted among the reads
    }
    // Were the looks counted too, the reads would be calls 1, 3, 5 and 7, and none would be the
    // second.
    EXPECT_EQ(failed, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(plan->Count(FileOp::Read), 4u);
    EXPECT_EQ(plan->Count(FileOp::Stat), 4u);
    EXPECT_EQ(plan->CountAll(), 8u);
}

TEST_F(FaultPlanFilesTest, FailsFromTheKthCallOfAnyKindOn) {
    // Calls 1 (read) and 2 (look) pass; 3 (read), 4 (look) and 5 (read) fail, whatever their kind.
    std::optional<TFaultPlan> plan = TFaultPlan::Parse("fail:any:3+");
    ASSERT_TRUE(plan);
    const Installed installed(*plan);
    EXPECT_FALSE(ReadFails());
    EXPECT_NO_THROW(platform::FileState("a.vct"));
    EXPECT_TRUE(ReadFails());
    EXPECT_THROW(platform::FileState("a.vct"), platform::EInOutError);
    EXPECT_TRUE(ReadFails());
}

TEST_F(FaultPlanFilesTest, FailsWithTheSystemsWordsForTheErrorItNames) {
    std::vector<std::string> words;
    for (const char* text : {"fail:Read:1", "fail:Read:1:io", "fail:Read:1:full",
                             "fail:Read:1:denied", "fail:Read:1:unsupported"}) {
        std::optional<TFaultPlan> plan = TFaultPlan::Parse(text);
        ASSERT_TRUE(plan);
        // Ends with each round, so the next plan counts its own reads from 1.
        const Installed installed(*plan);
        const std::optional<std::string> why = ReadFails();
        ASSERT_TRUE(why) << text;
        words.push_back(*why);
    }
    EXPECT_EQ(words[0], platform::InjectedErrorText(platform::InjectedError::InputOutput));
    // With no error named, a read fails as with "io".
    EXPECT_EQ(words[1], words[0]);
    EXPECT_EQ(words[2], platform::InjectedErrorText(platform::InjectedError::DiskFull));
    EXPECT_EQ(words[3], platform::InjectedErrorText(platform::InjectedError::AccessDenied));
    EXPECT_NE(words[2], words[0]);
    EXPECT_NE(words[3], words[0]);
    EXPECT_NE(words[3], words[2]);
    EXPECT_EQ(words[4], platform::InjectedErrorText(platform::InjectedError::NotSupported));
    for (std::size_t other = 0; other < 4; ++other) {
        EXPECT_NE(words[4], words[other]);
    }
}

TEST_F(FaultPlanFilesTest, ListingOfFoldersStandsInWithADeniedAccessUnlessTheErrorIsNamed) {
    const auto words = [this](const char* text) {
        std::optional<TFaultPlan> plan = TFaultPlan::Parse(text);
        // ASSERT_TRUE cannot stand here, as it returns nothing and this lambda returns a string.
        EXPECT_TRUE(plan) << text;
        const Installed installed(*plan);
        try {
            platform::ListSubdirectories(dir.Path().string(), false);
        } catch (const platform::Exception& e) {
            return e.Reason();
        }
        return std::string("listed");
    };
    EXPECT_EQ(words("fail:ListFolder:1"),
              platform::InjectedErrorText(platform::InjectedError::AccessDenied));
    EXPECT_EQ(words("fail:ListFolder:1:io"),
              platform::InjectedErrorText(platform::InjectedError::InputOutput));
    // The call makes fewer than two listings, so the fault is never reached.
    EXPECT_EQ(words("fail:ListFolder:2"), "listed");
}

TEST_F(FaultPlanFilesTest, CountsWithoutFaults) {
    std::optional<TFaultPlan> plan = TFaultPlan::Parse("count");
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->Counting());
    const Installed installed(*plan);
    EXPECT_FALSE(ReadFails());
    // Counting lets the call through: the file is really deleted, which is why the read comes
    // first.
    EXPECT_TRUE(platform::DeleteFile("a.vct"));
    EXPECT_EQ(plan->Count(FileOp::Read), 1u);
    EXPECT_EQ(plan->Count(FileOp::Delete), 1u);
    EXPECT_EQ(plan->CountAll(), 2u);
}

} // namespace
