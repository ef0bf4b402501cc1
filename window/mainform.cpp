#include "window/mainform.h"

#include "journal/recovery.h"
#include "mixing/mix_holding_tray.h"
#include "platform/files/files.h"
#include "platform/shown_name.h"
#include "window/layout.h"

#include <stdexcept>

namespace mainform {

std::string SessionDir;
std::unique_ptr<platform::TStringList> TrayPositions;
mixing::TRandomSource RandomSource;

namespace {

void ApplyControlRow(platform::TControl& control, const TLayoutRow& row) {
    control.SetBounds(row.Bounds);
    if (!row.AccessibleName.empty()) {
        control.SetAccessibleName(std::string(row.AccessibleName));
    }
    control.SetTabOrder(row.TabOrder);
    control.SetVisible(row.Visible);
    control.BringToFront(); // later rows lie above earlier ones, as they were created
}

void ApplyLabelRow(platform::TLabel& label, const TLayoutRow& row) {
    ApplyControlRow(label, row);
    label.SetAlignment(row.Alignment);
    label.SetWordWrap(row.WordWrap);
    label.SetCaption(std::string(row.Text));
    label.SetAutoSize(row.AutoSize);
}

// Builds the form from its stored layout, row by row.
void BuildFromLayout(TForm1& form) {
    for (const TLayoutRow& row : Form1Layout) {
        const std::string_view name = row.Name;
        if (name == "Form1") {
            form.SetCaption(std::string(row.Text));
            form.SetFont(std::string(FormFontName), FormFontPixelHeight);
            form.SetBounds(row.Bounds);
            form.SetClientSize(FormClientWidth, FormClientHeight);
            form.SetIcon(std::string(FormIcon));
        } else if (name == "Label1") {
            ApplyLabelRow(form.Label1, row);
        } else if (name == "Label2") {
            ApplyLabelRow(form.Label2, row);
        } else if (name == "Label3") {
            ApplyLabelRow(form.Label3, row);
        } else if (name == "Label4") {
            ApplyLabelRow(form.Label4, row);
        } else if (name == "FileListBox1") {
            ApplyControlRow(form.FileListBox1, row);
            form.FileListBox1.SetItemHeight(row.ItemHeight);
            form.FileListBox1.SetMask(std::string(row.Mask));
        } else if (name == "DirectoryListBox1") {
            ApplyControlRow(form.DirectoryListBox1, row);
            form.DirectoryListBox1.SetItemHeight(row.ItemHeight);
        } else if (name == "Button1") {
            ApplyControlRow(form.Button1, row);
            form.Button1.SetCaption(std::string(row.Text));
        } else {
            throw std::logic_error("no control named " + std::string(name));
        }
    }
}

} // namespace

TForm1::TForm1() {
    BuildFromLayout(*this);
    OnCreate = [this] { FormCreate(); };
    OnDestroy = [this] { FormDestroy(); };
    OnShow = [this] { FormShow(); };
    DirectoryListBox1.OnChange = [this] { DirectoryListBox1Change(); };
    // The open folder chosen again: a retry of a recovery that could not finish.
    DirectoryListBox1.OnReopen = [this] { RecoverOpenedSession(); };
    Button1.OnClick = [this] { Button1Click(); };
    // Both lists start at the working directory the program was started in, from one listing.
    platform::GuardedCall([this] {
        FileListBox1.SetDirectory(DirectoryListBox1.Directory(), DirectoryListBox1.TakeListing());
    });
    NameTheMixedFolder();
    Created();
}

TForm1::~TForm1() {
    Destroying();
}

void TForm1::FormCreate() {
    TrayPositions = std::make_unique<platform::TStringList>();
    RandomSource.SeedFromClock();
}

void TForm1::FormDestroy() {
    TrayPositions.reset();
}

void TForm1::FormShow() {
    RecoverOpenedSession(); // the start-up folder
}

void TForm1::DirectoryListBox1Change() {
    DirectoryListBox1.SetDirLabel(&Label2);
    SessionDir = Label2.Caption();
    FileListBox1.SetDirectory(DirectoryListBox1.Directory(), DirectoryListBox1.TakeListing());
    NameTheMixedFolder();
    RecoverOpenedSession();
}

void TForm1::NameGivenFolder() {
    DirectoryListBox1.SetDirLabel(&Label2);
    SessionDir = Label2.Caption();
}

void TForm1::NameTheMixedFolder() {
    // A folder highlighted with a single click is not the one mixed: the button says which is.
    Button1.SetHint(std::string(MixesHint) + platform::ShownName(DirectoryListBox1.Directory()));
}

void TForm1::RecoverOpenedSession() {
    // As a run is: the busy cursor, the window repainted at each unit looked at, how far it is
    // shown outside the window, the user's input dropped; the notice lifts it while it is up.
    const platform::TBusy busy;
    journal::RecoverSession(DirectoryListBox1.Directory(), TellRecovery, platform::TBusy::Pulse,
                            platform::TBusy::PulsesAhead);
}

void TForm1::TellRecovery(const journal::TNotice& notice) {
    journal::Show(notice, platform::NoticeDialog, platform::WarningDialog);
}

void TForm1::Button1Click() {
    // From the answer Yes to the notice the window shows the busy cursor, keeps painting, shows
    // how far the run is outside the window and takes no input; the boxes lift that while they
    // are up.
    const platform::TBusy busy;
    mixing::MixHoldingTray({FileListBox1.Items, SessionDir, *TrayPositions, RandomSource,
                            platform::ConfirmationDialog, platform::NoticeDialog,
                            platform::TBusy::Pulse, platform::WarningDialog,
                            platform::TBusy::PulsesAhead});
}

} // namespace mainform
