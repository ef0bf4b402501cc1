// What a listing of a folder tells of its entries: shared by the file services, which make the
// listings, and the directory list, which hands its folder's listing on to the unit list.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One entry of a directory search, with the attributes the unit-file list and the directory
// list ask about, all as the listing itself tells them: no entry is looked at on its own, unless
// the file system's listing tells no kind (DT_UNKNOWN, on POSIX).
struct TSearchRec {
    std::string Name;
    bool PlainFile = false; // a file of its own: not a directory, not a link
    bool Directory = false; // a folder of its own: not a link to one
    bool Hidden = false;
    bool System = false;
};

// Whether the directory list shows the entry as one of its folder's subfolders: a folder, not a
// system folder, and hidden only when `hidden`.
inline bool IsListedFolder(const TSearchRec& entry, bool hidden) {
    return entry.Directory && !entry.System && (hidden || !entry.Hidden);
}

// Every entry of one folder but "." and "..", from one listing of it.
struct TFolderListing {
    std::string Directory; // the folder listed, as GetCurrentDir tells it
    std::vector<TSearchRec> Entries;
};

} // namespace platform
