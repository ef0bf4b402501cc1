// A file-operation hook for tests: records every operation of a run, and lets a test act just
// before the n-th operation of a kind, make it fail as the OS would, or stop the program there
// as a crash would.
#pragma once

#include "platform/files/file_operation_notice.h"
#include "platform/files/files.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Thrown by a hook to stop a run dead, as a crash or a kill would: it is no error of the run,
// so the run puts nothing back and leaves its session to the journal. Handles still close as
// the system closes them for a process that dies.
struct SimulatedCrash {};

// The system's words for an operation a hook makes fail, as the error texts give the reason.
inline std::string IoErrorText() {
    return platform::InjectedFailureText();
}

class RecordingHook : public platform::FileOperationHook {
public:
    RecordingHook() { platform::SetFileOperationHook(this); }
    RecordingHook(const RecordingHook&) = delete;
    RecordingHook& operator=(const RecordingHook&) = delete;
    ~RecordingHook() override { platform::SetFileOperationHook(nullptr); }

    void Before(platform::FileOp op, const std::string& name) override {
        ops.emplace_back(op, name);
        const std::size_t seen = Count(op);
        // Copied first: an action may add another.
        std::vector<std::function<void(const std::string&)>> due;
        for (const Action& action : actions_) {
            if (action.op == op && action.at == seen) {
                due.push_back(action.what);
            }
        }
        for (const auto& what : due) {
            what(name);
        }
    }
    bool Fails(platform::FileOp op, const std::string&) override {
        const std::size_t seen = Count(op);
        return std::any_of(failures_.begin(), failures_.end(), [&](const Failure& f) {
            return f.op == op && seen >= f.from && seen <= f.to;
        });
    }

    std::optional<platform::InjectedError> FailsWith(platform::FileOp op,
                                                     const std::string&) override {
        const std::size_t seen = Count(op);
        for (const Failure& f : failures_) {
            if (f.op == op && seen >= f.from && seen <= f.to) {
                return f.error;
            }
        }
        return std::nullopt;
    }

    std::size_t Count(platform::FileOp op) const {
        return static_cast<std::size_t>(
            std::count_if(ops.begin(), ops.end(), [op](auto& e) { return e.first == op; }));
    }
    // Runs `what` just before the n-th (1-based) operation of kind `op`.
    void At(platform::FileOp op, std::size_t n, std::function<void(const std::string&)> what) {
        actions_.push_back({op, n, std::move(what)});
    }
    // Makes the n-th to the last-th operation of kind `op` fail.
    void Fail(platform::FileOp op, std::size_t n, std::size_t last) {
        failures_.push_back({op, n, last});
    }
    void Fail(platform::FileOp op, std::size_t n) { Fail(op, n, n); }
    // Makes the n-th operation of kind `op` fail with the refusal `error`.
    void FailWith(platform::FileOp op, std::size_t n, platform::InjectedError error) {
        failures_.push_back({op, n, n, error});
    }
    // Stops the program dead just before the n-th operation of kind `op`.
    void CrashAt(platform::FileOp op, std::size_t n) {
        At(op, n, [](const std::string&) { throw SimulatedCrash{}; });
    }

    // The operations that read, wrote or changed something: all but the looks at an entry.
    std::vector<std::pair<platform::FileOp, std::string>> Touching() const {
        std::vector<std::pair<platform::FileOp, std::string>> touching;
        std::copy_if(ops.begin(), ops.end(), std::back_inserter(touching),
                     [](const auto& e) { return e.first != platform::FileOp::Stat; });
        return touching;
    }

    std::vector<std::pair<platform::FileOp, std::string>> ops;

private:
    struct Action {
        platform::FileOp op;
        std::size_t at;
        std::function<void(const std::string&)> what;
    };
    struct Failure {
        platform::FileOp op;
        std::size_t from;
        std::size_t to;
        std::optional<platform::InjectedError> error; // none: the one the operation stands in with
    };
    std::vector<Action> actions_;
    std::vector<Failure> failures_;
};

// A file no deletion removes, as a read-only file on Windows or one marked immutable on Linux:
// every deletion of a name that ends in `name` is refused as a denied access.
class UndeletableFile : public RecordingHook {
public:
    explicit UndeletableFile(std::string name) : name_(std::move(name)) {}

    bool Fails(platform::FileOp op, const std::string& name) override {
        return Refused(op, name) || RecordingHook::Fails(op, name);
    }
    std::optional<platform::InjectedError> FailsWith(platform::FileOp op,
                                                     const std::string& name) override {
        return Refused(op, name) ? platform::InjectedError::AccessDenied
                                 : RecordingHook::FailsWith(op, name);
    }

private:
    bool Refused(platform::FileOp op, const std::string& name) const {
        return op == platform::FileOp::Delete && name.ends_with(name_);
    }

    std::string name_;
};

} // namespace testing_support
