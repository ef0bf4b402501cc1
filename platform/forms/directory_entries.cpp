/*
 * Climbs from the given folder to its root, turns that chain round so the root comes first, then
 * adds the sorted subfolders one level deeper than the folder itself.
 */
#include "platform/forms/directory_entries.h"

#include "platform/ascii_case.h"
#include "platform/files/files.h"
#include "platform/shown_name.h"

#include <algorithm>

namespace platform {

namespace {

bool CaseFreeLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared unsigned, so that bytes above 127 sort after ASCII even where char is signed.
        return static_cast<unsigned char>(AsciiLower(x)) <
               static_cast<unsigned char>(AsciiLower(y));
    });
}

} // namespace

std::vector<TDirectoryEntry> DirectoryEntries(const std::string& directory,
                                              std::vector<std::string> subfolders) {
    std::vector<std::string> chain;
    for (std::string path = directory;; path = ParentDirectory(path)) {
        chain.push_back(path);
        // Only a root is its own parent; it is pushed before this test, so the chain is never
        // empty.
        if (ParentDirectory(path) == path) {
            break;
        }
    }
    std::reverse(chain.begin(), chain.end());
    std::sort(subfolders.begin(), subfolders.end(), CaseFreeLess);

    std::vector<TDirectoryEntry> entries;
    for (std::size_t level = 0; level < chain.size(); ++level) {
        const std::string& path = chain[level];
        // '/home/ann' gives '/', 'home' and 'ann' at levels 0 to 2; cutting the root likewise
        // would leave no text.
        const std::string text =
            level == 0 ? path : path.substr(path.find_last_of(PathSeparator()) + 1);
        entries.push_back({path, ShownName(text), static_cast<int>(level), true});
    }
    for (const std::string& child : subfolders) {
        entries.push_back(
            {JoinPath(directory, child), ShownName(child), static_cast<int>(chain.size()), false});
    }
    return entries;
}

} // namespace platform
