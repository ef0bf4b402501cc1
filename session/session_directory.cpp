#include "session/session_directory.h"

#include "platform/files.h"

#include <algorithm>

namespace session {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool HasUnitFileExtension(std::string_view name) {
    if (name.size() < UnitFileExtension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - UnitFileExtension.size());
    return std::equal(tail.begin(), tail.end(), UnitFileExtension.begin(),
                      [](char a, char b) { return AsciiLower(a) == b; });
}

bool UnitFileNameLess(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char la = AsciiLower(a[i]);
        const char lb = AsciiLower(b[i]);
        if (la != lb) {
            return static_cast<unsigned char>(la) < static_cast<unsigned char>(lb);
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b; // same letters: byte order decides, so no two names tie
}

void UnitFileList::ChooseSessionDirectory(const std::string& path) {
    if (!directory_.empty() && platform::SameDirectory(path, directory_)) {
        return;
    }
    const std::string pattern = "*" + std::string(UnitFileExtension);
    std::vector<std::string> names;
    for (platform::TSearchRec& entry : platform::EnterDirectory(path, pattern)) {
        if (entry.PlainFile && !entry.Hidden && !entry.System && HasUnitFileExtension(entry.Name)) {
            names.push_back(std::move(entry.Name));
        }
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return UnitFileNameLess(a, b); });
    names_ = platform::TStringList(std::move(names));
    directory_ = path;
}

std::string UndoFileName(std::string_view name) {
    const std::size_t keep =
        name.size() >= UndoFileExtension.size() ? name.size() - UndoFileExtension.size() : 0;
    return std::string(name.substr(0, keep)) + std::string(UndoFileExtension);
}

void DeleteUndoFile(const std::string& name) {
    (void)platform::DeleteFile(UndoFileName(name));
}

} // namespace session
