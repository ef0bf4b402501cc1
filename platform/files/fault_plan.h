// A plan of faults a test hands a benchmark from outside: at the K-th call of the file services
// (of one FileOp kind, or of any), the process ends at once, as a power loss or a kill would, or
// the call fails as the system would refuse it, once or from then on. It also counts the calls
// of each kind, so that a test can learn how many a clean run makes.
//
// Syntax, the same on every system: items joined by commas, each one of
//   kill:KIND:K          end the process just before the K-th call of KIND reaches the system
//   fail:KIND:K[+][:ERR] make the K-th call of KIND fail (with "+", that one and every later one)
//   count                nothing but the counting (which every plan does anyway)
// KIND is a FileOp name (Read, Write, Stat, ...) or "any"; K counts from 1; ERR is io, full,
// denied or unsupported, the system's own refusal for an input/output failure, a full disk, a
// denied access or an operation its file system does not do;
// without it, the one the call stands in with for tests (io; denied for a listing of folders).
#pragma once

#include "platform/files/file_operation_notice.h" // InjectedErrorText, the words told
#include "platform/files/files.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The kinds of FileOp, in the order of the enumeration, with the names a plan gives them.
inline constexpr std::array<std::string_view, 19> FileOpNames = {
    "Read",          "Create",      "Delete", "EnterDirectory", "ListFolder",
    "Open",          "Write",       "Lock",   "JournalWrite",   "JournalSync",
    "JournalRemove", "Sync",        "Stat",   "ListFiles",      "JournalRead",
    "HeldRead",      "JournalLink", "Rename", "WholePlainRead"};
static_assert(FileOpNames.size() == static_cast<std::size_t>(FileOp::WholePlainRead) + 1,
              "a name for every kind, the last kind last");

// Ends this process at once: no destructor, no handler, no buffer flushed; its handles are
// closed only as the system closes those of a process that dies.
[[noreturn]] void EndProcessAtOnce();

class TFaultPlan : public FileOperationHook {
public:
    // The plan of `text`; empty when it is not one (the caller says so and stops: a plan that
    // is misread must not pass for a run without faults).
    static std::optional<TFaultPlan> Parse(std::string_view text);

    void Before(FileOp op, const std::string& name) override;
    bool Fails(FileOp op, const std::string& name) override;
    std::optional<InjectedError> FailsWith(FileOp op, const std::string& name) override;

    // Whether the plan asks for the counts to be told.
    bool Counting() const { return counting_; }
    // The calls of kind `op` made so far, and of every kind.
    std::size_t Count(FileOp op) const { return counts_[static_cast<std::size_t>(op)]; }
    std::size_t CountAll() const { return all_; }

private:
    enum class TAction { Kill, Fail };
    struct TItem {
        TAction action = TAction::Kill;
        std::optional<FileOp> op; // none: any kind
        std::size_t at = 0;
        bool onwards = false;
        std::optional<InjectedError> error; // none: the one the operation stands in with
    };
    bool Hits(const TItem& item, FileOp op) const;

    std::vector<TItem> items_;
    std::array<std::size_t, FileOpNames.size()> counts_{};
    std::size_t all_ = 0;
    bool counting_ = false;
    bool failing_ = false; // whether the call under way fails, and with which refusal
    std::optional<InjectedError> failsWith_;
};

} // namespace platform
