// The main window: pick a session folder, see it named, and mix its Holding Tray.
#pragma once

#include "journal/report.h"
#include "mixing/random_source.h"
#include "platform/forms/forms.h"
#include "platform/string_list.h"
#include "session/session_directory.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace mainform {

// The hidden file list: the control, and the session's unit files it holds.
class TFileListBox : public platform::TFileListBox {
public:
    using platform::TFileListBox::TFileListBox;
    session::UnitFileList Items;
    // Points the list at a directory: the unit files of that session, from the directory
    // list's listing of it where that list has just made one.
    void SetDirectory(const std::string& path, std::optional<platform::TFolderListing> listing) {
        Items.ChooseSessionDirectory(path, std::move(listing));
    }
};

class TForm1 : public platform::TForm {
public:
    TForm1();
    ~TForm1() override;

    platform::TDirectoryListBox DirectoryListBox1{*this};
    platform::TButton Button1{*this};
    platform::TLabel Label1{*this};
    platform::TLabel Label2{*this};
    TFileListBox FileListBox1{*this};
    platform::TLabel Label3{*this};
    platform::TLabel Label4{*this};

    // The folder the user gave the program to start in (on its command line, from a file
    // manager, dropped on its icon), the working directory already: named as a folder opened
    // in the list is, in Label2 and the run's question and notice. A folder the program was
    // merely started in stays unnamed.
    void NameGivenFolder();

    void Button1Click();
    void DirectoryListBox1Change();
    void FormCreate();
    void FormDestroy();
    void FormShow();

private:
    // Recovers what an interrupted run left in the folder just opened, and tells the user, in
    // the busy state a run has.
    void RecoverOpenedSession();
    // A recovery's notice: with the warning icon when it asks the user to look.
    static void TellRecovery(const journal::TNotice& notice);
    // MIX 'EM UP's tooltip: the whole path of the folder a run mixes.
    void NameTheMixedFolder();
};

// The session as Label2 names it; empty until a folder is opened.
extern std::string SessionDir;
// The position pool, alive from FormCreate to FormDestroy.
extern std::unique_ptr<platform::TStringList> TrayPositions;
// Lives as long as the program; seeded once in FormCreate.
extern mixing::TRandomSource RandomSource;

} // namespace mainform
