// The undo histories of a session's units, found in one listing of the folder.
#pragma once

#include "session/session_directory.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace session {

class TUndoFiles {
public:
    // Lists the undo files and the unit files of the working directory. Each raises EInOutError
    // when the folder cannot be listed: no list is ever taken for an empty one.
    static TUndoFiles List();
    // Lists the undo files of the working directory, whose unit files `units` holds.
    static TUndoFiles List(const UnitFileList& units);

    // The undo files of unit `unitName`: its own name ('Tiger.vct' -> 'Tiger.vcu') first; another
    // case of it (or, on Windows, a file whose short name it is) only where no unit of the folder
    // has that name as its own undo file's: on a case-sensitive file system 'a.vcu' is the undo
    // history of 'a.vct', not of 'A.vct'. Empty when it has none.
    std::vector<std::string> Of(std::string_view unitName) const;

private:
    static TUndoFiles ListUndoFiles();
    // One name on the disk that answers to a folded undo name, and the next that does, if any,
    // in the listing's order.
    struct TListed {
        std::string Name;
        std::uint32_t Next = NoNext;
    };
    static constexpr std::uint32_t NoNext = UINT32_MAX;
    void Add(std::string folded, std::string name);
    std::vector<TListed> listed_;
    // Folded undo name -> the first and the last of its names in listed_: one allocation for
    // each name a folder holds, however many there are.
    std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> byFolded_;
    // The undo file names the folder's units have as their own, exactly: made when first asked.
    const std::unordered_set<std::string>& Owned() const;
    const UnitFileList* units_ = nullptr; // the folder's units, when the caller has them listed
    mutable std::optional<std::unordered_set<std::string>> owned_;
};

// Deletes `files`, calling `eachFile` before each. The names of those that could not be deleted
// (a missing file is no failure), with the system's words for the first failure in `why` when
// given.
std::vector<std::string> DeleteUndoFiles(const std::vector<std::string>& files,
                                         const std::function<void()>& eachFile = {},
                                         std::string* why = nullptr);

} // namespace session
