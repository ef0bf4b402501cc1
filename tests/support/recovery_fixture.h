// The session the tests of a run's journal and of its recovery work on, with a run to start on
// it or to stop dead at any call, and a check that a run was done whole.
#pragma once

#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "mixing/mix_holding_tray.h"
#include "mixing/random_source.h"
#include "platform/string_list.h"
#include "session/session_directory.h"
#include "session/unit_record.h"
#include "tests/support/journal_samples.h"
#include "tests/support/recording_hook.h"
#include "tests/support/session_fixture.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A session of four tray units and two off it, each with its undo history.
class RecoveryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        random.Seed(7);
        dir.AddUnit({.Name = "a.vct", .X = 10, .Y = 20, .Hint = "Tiger|Heavy", .Location = 0});
        dir.AddUnit({.Name = "B.vct", .X = -12, .Y = 340, .Hint = "Rifles", .Location = 2});
        dir.AddUnit({.Name = "c.VCT", .X = 5, .Y = 6, .Hint = "|x", .Location = -5});
        dir.AddUnit({.Name = "d.vct", .X = 7, .Y = 7, .Hint = "a|b", .Location = 3});
        dir.AddUnit({.Name = "off1.vct", .X = 1, .Y = 2, .Hint = "Off|board", .Location = 1});
        dir.AddUnit({.Name = "off2.vct", .X = 3, .Y = 4, .Hint = "HQ", .Location = 1});
        // An undo history in other case: found as Windows finds it.
        std::filesystem::rename(dir / "d.vcu", dir / "d.VCU");
        before = TakeSnapshot(dir.Path());
        unitFiles.ChooseSessionDirectory(dir.Path().string());
    }

    std::string Folder() const { return dir.Path().string(); }
    // Ten tray units more, u0.vct to u9.vct: with the fixture's own, more than a notice names.
    void AddTenTrayUnits() {
        for (int i = 0; i < 10; ++i) {
            dir.AddUnit({.Name = "u" + std::to_string(i) + ".vct",
                         .X = 100 + i,
                         .Y = i,
                         .Hint = "Unit|" + std::to_string(i),
                         .Location = 0});
        }
    }
    // Puts the folder back to `snapshot` (of plain files only).
    void Restore(const Snapshot& snapshot) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            std::filesystem::remove_all(entry.path());
        }
        for (const auto& [name, bytes] : snapshot) {
            WriteBytes(dir / name, bytes);
        }
    }
    // The journal a crashed run left, read.
    std::vector<journal::TJournalEntry> JournalEntries() const {
        return journal::ParseJournal(ReadBytes(dir / Journal)).Entries;
    }
    std::string Session() const { return dir.Path().filename().string(); }

    void Run() {
        mixing::MixHoldingTray({unitFiles, Folder(), trayPositions, random,
                                [](const std::string&) { return true; },
                                [this](const std::string& text) { notices.push_back(text); }});
    }

    // Runs, stopping dead just before the n-th operation of kind `op`.
    void RunAndCrashAt(platform::FileOp op, std::size_t n) {
        RecordingHook hook;
        hook.CrashAt(op, n);
        try {
            Run();
            ADD_FAILURE() << "the run went through";
        } catch (const SimulatedCrash&) {
        }
    }

    // The folder holds a whole, valid run: the tray units hold the tray's positions among them,
    // face down, hint cut, undo history gone; everything else is as it was.
    std::string WholeRunProblems() const {
        const Snapshot now = TakeSnapshot(dir.Path());
        std::multiset<std::pair<std::int32_t, std::int32_t>> was, is;
        // Each tray unit's hint after the cut: the short hint and one bar.
        const std::pair<const char*, const char*> cutHints[] = {
            {"a.vct", "Tiger|"}, {"B.vct", "Rifles|"}, {"c.VCT", "|"}, {"d.vct", "a|"}};
        for (const auto& [name, hint] : cutHints) {
            session::TUnitRecord old;
            std::copy_n(before.at(name).begin(), old.Bytes.size(), old.Bytes.begin());
            if (!now.contains(name) || now.at(name).size() != old.Bytes.size()) {
                return std::string(name) + " is gone or not one record";
            }
            session::TUnitRecord dealt;
            std::copy_n(now.at(name).begin(), dealt.Bytes.size(), dealt.Bytes.begin());
            if (now.at(name) != DealtBytes(before.at(name), dealt.X(), dealt.Y(), hint)) {
                return std::string(name) + " is not dealt";
            }
            was.insert({old.X(), old.Y()});
            is.insert({dealt.X(), dealt.Y()});
        }
        if (was != is) {
            return "the tray's positions are not the ones it had";
        }
        Snapshot rest = before;
        for (const char* name :
             {"a.vct", "B.vct", "c.VCT", "d.vct", "a.vcu", "B.vcu", "c.vcu", "d.VCU", "d.vcu"}) {
            rest.erase(name);
        }
        Snapshot nowRest = now;
        for (const char* name : {"a.vct", "B.vct", "c.VCT", "d.vct"}) {
            nowRest.erase(name);
        }
        return Difference(nowRest, rest);
    }

    TempDir dir;
    session::UnitFileList unitFiles;
    platform::TStringList trayPositions;
    mixing::TRandomSource random;
    std::vector<std::string> notices;
    Snapshot before;
};

} // namespace testing_support
