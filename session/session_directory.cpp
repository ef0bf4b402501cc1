#include "session/session_directory.h"

#include "platform/ascii_case.h"
#include "platform/files/files.h"

#include <algorithm>
#include <compare>
#include <cstdint>

namespace session {

namespace {

// The first sixteen bytes of a folded name as two numbers, in the order of those bytes (a
// shorter name is padded with zero bytes, which no name holds): two names whose heads differ
// are ordered by them alone.
struct THead {
    std::uint64_t High = 0;
    std::uint64_t Low = 0;
    auto operator<=>(const THead&) const = default;
};

THead HeadOf(std::string_view folded) {
    THead head;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint64_t byte = i < folded.size() ? static_cast<unsigned char>(folded[i]) : 0;
        (i < 8 ? head.High : head.Low) |= byte << (8 * (7 - i % 8));
    }
    return head;
}

// Case-free order, ties broken by byte order so that the order is total. Each name's case is
// folded once, not at every comparison, and most comparisons are decided by the names' heads:
// a session of 65,536 units is sorted at every opening.
std::vector<std::string> SortedByName(std::vector<std::string> names) {
    struct Keyed {
        THead head;
        std::uint32_t index;
    };
    std::vector<std::string> folded;
    folded.reserve(names.size());
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (const std::string& name : names) {
        folded.push_back(platform::AsciiFolded(name));
        keyed.push_back({HeadOf(folded.back()), static_cast<std::uint32_t>(keyed.size())});
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.head != b.head) {
            return a.head < b.head;
        }
        const int order = folded[a.index].compare(folded[b.index]);
        return order != 0 ? order < 0 : names[a.index] < names[b.index];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Keyed& entry : keyed) {
        sorted.push_back(std::move(names[entry.index]));
    }
    return sorted;
}

} // namespace

void UnitFileList::ChooseSessionDirectory(const std::string& path) {
    ChooseSessionDirectory(path, std::nullopt);
}

void UnitFileList::ChooseSessionDirectory(const std::string& path,
                                          std::optional<platform::TFolderListing> listing) {
    if (!directory_.empty() && platform::SameDirectory(path, directory_)) {
        return;
    }
    std::vector<platform::TSearchRec> entries;
    if (listing && platform::SameDirectory(listing->Directory, path)) {
        entries = std::move(listing->Entries);
    } else {
        std::string pattern = "*";
        pattern += UnitFileExtension;
        entries = platform::EnterDirectory(path, pattern);
    }
    std::vector<std::string> names;
    for (platform::TSearchRec& entry : entries) {
        if (entry.PlainFile && !entry.Hidden && !entry.System && IsUnitFileName(entry.Name)) {
            names.push_back(std::move(entry.Name));
        }
    }
    names_ = platform::TStringList(SortedByName(std::move(names)));
    directory_ = path;
}

std::string UndoFileName(std::string_view name) {
    const std::size_t keep =
        name.size() >= UndoFileExtension.size() ? name.size() - UndoFileExtension.size() : 0;
    std::string undo(name.substr(0, keep));
    undo += UndoFileExtension;
    return undo;
}

std::string_view LastPart(std::string_view sessionDir) {
    const std::size_t last = sessionDir.find_last_of(platform::PathDelimiters());
    return last == std::string_view::npos ? sessionDir : sessionDir.substr(last + 1);
}

} // namespace session
