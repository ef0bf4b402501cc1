/*
 * Reads a fault plan from text and applies it to the file operations as they are counted. Before()
 * counts an operation and settles its outcome; Fails() and FailsWith() only report that outcome
 * and ignore their arguments, so they must be asked before the next Before().
 */
#include "platform/files/fault_plan.h"

#include <algorithm>
#include <charconv>

namespace platform {

namespace {

// Empty parts are kept, so a stray comma yields an item without fields, which makes Parse() refuse
// the plan.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// Accepts only a whole decimal number from 1 up: "0", "3x" and a value too large for size_t give
// nothing.
std::optional<std::size_t> Number(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// One bad item voids the whole plan. "fail:any:3+:full" fails the third and every later operation
// with DiskFull.
std::optional<TFaultPlan> TFaultPlan::Parse(std::string_view text) {
    TFaultPlan plan;
    for (const std::string_view itemText : Split(text, ',')) {
        if (itemText == "count") {
            plan.counting_ = true;
            continue;
        }
        const std::vector<std::string_view> fields = Split(itemText, ':');
        if (fields.size() < 3 || fields.size() > 4) {
            return std::nullopt;
        }
        TItem item;
        if (fields[0] == "kill") {
            item.action = TAction::Kill;
        } else if (fields[0] == "fail") {
            item.action = TAction::Fail;
        } else {
            return std::nullopt;
        }
        if (fields[1] != "any") {
            const auto name = std::find(FileOpNames.begin(), FileOpNames.end(), fields[1]);
            if (name == FileOpNames.end()) {
                return std::nullopt;
            }
            // The position in FileOpNames becomes the enum value, so the names must stand in the
            // order of FileOp.
            item.op = static_cast<FileOp>(name - FileOpNames.begin());
        }
        std::string_view at = fields[2];
        if (at.ends_with('+')) {
            item.onwards = true;
            at.remove_suffix(1);
        }
        const std::optional<std::size_t> k = Number(at);
        if (!k) {
            return std::nullopt;
        }
        item.at = *k;
        if (fields.size() == 4) {
            if (fields[3] == "io") {
                item.error = InjectedError::InputOutput;
            } else if (fields[3] == "full") {
                item.error = InjectedError::DiskFull;
            } else if (fields[3] == "denied") {
                item.error = InjectedError::AccessDenied;
            } else if (fields[3] == "unsupported") {
                item.error = InjectedError::NotSupported;
            } else {
                return std::nullopt;
            }
        }
        // A process ends once; an error named for a kill would be a misread plan.
        if (item.action == TAction::Kill && (item.onwards || fields.size() == 4)) {
            return std::nullopt;
        }
        plan.items_.push_back(item);
    }
    return plan;
}

bool TFaultPlan::Hits(const TItem& item, FileOp op) const {
    // Zero means the item is for another kind of operation. Without a kind, the count runs over
    // all operations.
    const std::size_t seen = item.op ? (*item.op == op ? Count(op) : 0) : all_;
    return seen != 0 && (item.onwards ? seen >= item.at : seen == item.at);
}

void TFaultPlan::Before(FileOp op, const std::string&) {
    ++counts_[static_cast<std::size_t>(op)];
    ++all_;
    // Cleared each time, so one operation's failure does not carry over to the next.
    failing_ = false;
    failsWith_.reset();
    for (const TItem& item : items_) {
        if (!Hits(item, op)) {
            continue;
        }
        // Tested even after a failure was chosen, so a kill later in the plan still takes effect.
        if (item.action == TAction::Kill) {
            EndProcessAtOnce();
        }
        // With several matching failures, the first in the plan's order supplies the error.
        if (!failing_) {
            failing_ = true;
            failsWith_ = item.error;
        }
    }
}

bool TFaultPlan::Fails(FileOp, const std::string&) {
    return failing_;
}

std::optional<InjectedError> TFaultPlan::FailsWith(FileOp, const std::string&) {
    return failsWith_;
}

} // namespace platform
