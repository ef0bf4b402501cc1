// What the directory list shows for a folder: the folders from the root down to it, then its
// subfolders. Shared by the backends, which only draw the entries.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct TDirectoryEntry {
    std::string Path;  // full path, to open
    std::string Text;  // as shown (ShownName): the root's path, or the folder's own name
    int Level = 0;     // indentation
    bool Open = false; // on the way down to the current folder, the current one included
};

// The entries for `directory` with `subfolders` (its folders' names, in any order) below it;
// the current folder is the last of the open ones.
std::vector<TDirectoryEntry> DirectoryEntries(const std::string& directory,
                                              std::vector<std::string> subfolders);

} // namespace platform
