#include "session/session_directory.h"

#include "platform/ascii_case.h"
#include "platform/files.h"

#include <algorithm>

namespace session {

namespace {

// Case-free order, ties broken by byte order so that the order is total. Each name's case is
// folded once, not at every comparison.
std::vector<std::string> SortedByName(std::vector<std::string> names) {
    struct Keyed {
        std::string folded;
        std::string* name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) {
        keyed.push_back({platform::AsciiFolded(name), &name});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.folded.compare(b.folded);
        return order != 0 ? order < 0 : *a.name < *b.name;
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (Keyed& entry : keyed) {
        sorted.push_back(std::move(*entry.name));
    }
    return sorted;
}

} // namespace

bool HasUnitFileExtension(std::string_view name) {
    if (name.size() < UnitFileExtension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - UnitFileExtension.size());
    return std::equal(tail.begin(), tail.end(), UnitFileExtension.begin(),
                      [](char a, char b) { return platform::AsciiLower(a) == b; });
}

void UnitFileList::ChooseSessionDirectory(const std::string& path) {
    if (!directory_.empty() && platform::SameDirectory(path, directory_)) {
        return;
    }
    std::string pattern = "*";
    pattern += UnitFileExtension;
    std::vector<std::string> names;
    for (platform::TSearchRec& entry : platform::EnterDirectory(path, pattern)) {
        if (entry.PlainFile && !entry.Hidden && !entry.System && HasUnitFileExtension(entry.Name)) {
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

void DeleteUndoFile(const std::string& name) {
    (void)platform::DeleteFile(UndoFileName(name));
}

void DeleteUndoFiles(const std::vector<std::string>& unitNames,
                     const std::function<void()>& eachFile) {
    std::vector<std::string> undoNames;
    undoNames.reserve(unitNames.size());
    for (const std::string& name : unitNames) {
        undoNames.push_back(UndoFileName(name));
    }
    std::string pattern = "*";
    pattern += UndoFileExtension;
    platform::DeleteFilesIgnoringCase(pattern, undoNames, eachFile);
}

} // namespace session
