// Deleting files by name as the Windows file system finds them, the same on every system.
#include "platform/ascii_case.h"
#include "platform/files/file_operation_notice.h"
#include "platform/files/files.h"

#include <unordered_set>

namespace platform {

void DeleteFilesIgnoringCase(const std::string& pattern, const std::vector<std::string>& names,
                             const std::function<void()>& eachFile) {
    if (names.empty()) {
        return;
    }
    std::unordered_set<std::string> wanted;
    wanted.reserve(names.size());
    for (const std::string& name : names) {
        wanted.insert(AsciiFolded(name));
    }
    // One listing for all, then the deletions: asking for a name that is not there scans the
    // folder on some systems, and a folder is not changed while it is being read.
    std::vector<std::string> found;
    for (const TListedFile& file : ListFilesMatching(pattern)) {
        if (wanted.contains(AsciiFolded(file.Name)) ||
            (!file.ShortName.empty() && wanted.contains(AsciiFolded(file.ShortName)))) {
            found.push_back(file.Name);
        }
    }
    for (const std::string& name : found) {
        if (eachFile) {
            eachFile();
        }
        (void)DeleteFile(name);
    }
}

} // namespace platform
