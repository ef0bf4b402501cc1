// The window components the program is built from: application object, form, label, push
// button, directory list box, file list box, and the message boxes. No toolkit type shows
// here; each backend (platform/qt, platform/win32) implements these classes.
#pragma once

#include "platform/files/folder_listing.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Positions and sizes are given at 96 pixels per inch; the backend scales them with the
// screen's logical DPI. Bounds() report device pixels.
struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TBounds&) const = default;
};

enum class TAlignment { LeftJustify, Center };

using TNotifyEvent = std::function<void()>;

// The factor from 96-dpi figures to this screen's pixels.
double ScreenScale();

// Runs an event handler; an error it raises is shown in the error box and goes no further.
// An empty handler does nothing.
void GuardedCall(const TNotifyEvent& handler) noexcept;

class TForm;
struct TDirectoryEntry;

class TControl {
public:
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();

    void SetBounds(const TBounds& designBounds);
    TBounds Bounds() const;
    void SetVisible(bool visible);
    bool Visible() const;
    // Focus order among the controls that take focus; -1 for none.
    void SetTabOrder(int order);
    int TabOrder() const;
    // Puts this control above those created before it.
    void BringToFront();
    // The name a screen reader says for the control (a label's or a button's is its text).
    void SetAccessibleName(const std::string& name);
    // The tooltip shown while the mouse rests on the control; empty for none. A screen reader
    // reads it as the control's description.
    void SetHint(const std::string& hint);
    std::string Hint() const { return hint_; }

    struct Impl;
    Impl& impl() const { return *impl_; }

protected:
    explicit TControl(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
    int tabOrder_ = -1;
    std::string hint_;
};

class TLabel : public TControl {
public:
    explicit TLabel(TForm& owner);
    void SetCaption(const std::string& caption);
    std::string Caption() const;
    void SetAlignment(TAlignment alignment);
    void SetAutoSize(bool autoSize);
    void SetWordWrap(bool wordWrap);
    // The width of a text in this label's font, in pixels.
    int TextWidth(std::string_view text) const;
};

class TButton : public TControl {
public:
    explicit TButton(TForm& owner);
    void SetCaption(const std::string& caption);
    std::string Caption() const;
    TNotifyEvent OnClick;
    // As a press by the user: runs OnClick inside the guard.
    void Click();
};

// The folders from the root down to the current directory, then the current directory's
// subfolders. Opening another folder makes it the working directory and raises OnChange. A
// folder dropped anywhere on the window is opened as the Enter key opens an entry.
class TDirectoryListBox : public TControl {
public:
    explicit TDirectoryListBox(TForm& owner);
    void SetItemHeight(int designHeight);
    // The current directory as a full path.
    std::string Directory() const;
    // Moves to `path` and makes it the working directory; raises OnChange when it changed, and
    // OnReopen when `path` is the current directory already.
    // EInOutError when it cannot be entered or listed: the working directory and the list stay
    // where they were.
    void OpenDirectory(const std::string& path);
    // The entries as shown, the current one selected.
    std::vector<std::string> Entries() const;
    int SelectedIndex() const;
    // Selects an entry, as the arrow keys do; -1 or past the end selects none.
    void SetSelectedIndex(int index);
    // Names a label whose caption is kept equal to the directory, shortened to this list's
    // width, with the whole path as its hint when it is shortened; null for none. An entry too
    // wide for the list shows its whole name as a tooltip.
    void SetDirLabel(TLabel* label);
    // Whether hidden folders are listed (Ctrl+H toggles it). Raises EInOutError when the
    // current folder cannot be listed again: then nothing changes.
    bool ShowHidden() const { return showHidden_; }
    void SetShowHidden(bool show);
    // Lists the folders again (F5), for those made or removed meanwhile: the current folder
    // stays open, and the selected entry stays selected while it is still there. Raises
    // EInOutError when the current folder cannot be listed: then nothing changes.
    void Refresh();
    // The listing of its folder the list was filled from, for the hidden file list to be filled
    // from too, so that a folder opened is listed once for both: OnChange's handler takes the
    // listing of the folder just opened, and the window, as it is built, that of the start
    // folder. Each is taken once, and only while it is new: none once taken, none once OnChange
    // is over, none after a Refresh or a SetShowHidden, and none at start-up when the start
    // folder could not be entered and listed.
    std::optional<TFolderListing> TakeListing();
    TNotifyEvent OnChange;
    TNotifyEvent OnReopen;

private:
    void ShowStartDirectory();
    void Show(const std::vector<TDirectoryEntry>& entries); // the backend's drawing
    void UpdateDirLabel();
    std::string directory_;
    std::optional<TFolderListing> listing_; // the one TakeListing gives, while it is new
    std::vector<std::string> paths_;        // the full path of each entry
    TLabel* dirLabel_ = nullptr;
    bool showHidden_ = false;
};

// The hidden list that holds the session's unit files; what it lists is held by its owner. It
// is never shown, nor told to a screen reader.
class TFileListBox : public TControl {
public:
    explicit TFileListBox(TForm& owner);
    void SetItemHeight(int designHeight);
    void SetMask(const std::string& mask);
    const std::string& Mask() const { return mask_; }

private:
    std::string mask_;
};

class TForm {
public:
    TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;
    virtual ~TForm();

    void SetCaption(const std::string& caption);
    std::string Caption() const;
    // The window's outer bounds, at 96 dpi.
    void SetBounds(const TBounds& designBounds);
    // The client area, which holds every control, at 96 dpi.
    void SetClientSize(int designWidth, int designHeight);
    TBounds ClientBounds() const;
    void SetFont(const std::string& family, int designPixelHeight);
    std::string FontFamily() const;
    void SetIcon(const std::string& resourceName);
    void Show();
    void Close();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    // Raised once, inside the guard, as soon as TApplication::Run has put the form on the
    // screen and its message loop runs.
    TNotifyEvent OnShow;

    struct Impl;
    Impl& impl() const { return *impl_; }

protected:
    // For the form that derives from this one: once its controls are built, and before they
    // go. Each handler runs inside the guard.
    void Created() { GuardedCall(OnCreate); }
    void Destroying() { GuardedCall(OnDestroy); }

private:
    std::unique_ptr<Impl> impl_;
};

// The message boxes. Once a test has asked for them, each is recorded, and a test may answer
// the next ones in place of a person; otherwise the real box is shown and waited for. A box's
// lines are broken at spaces, and inside a word only wider than the box can be (BreakIntoLines),
// the box within the screen's work area; its size is fixed, and it asks for no minimise or
// maximise button.
enum class TBoxKind { Confirmation, Notice, Warning, Error };
struct TShownBox {
    TBoxKind Kind;
    std::string Title;
    std::string Text;
    bool operator==(const TShownBox&) const = default;
};
// Each box is at least as wide as its title bar needs, so that no window manager cuts the title:
// the title in the desktop's title font, and this much room (at 96 dpi) for the title's padding
// and the frame's buttons beside it: the window menu, minimise, maximise and close, 24 each.
inline constexpr int TitleBarButtonsRoom = 16 + 4 * 24;
// "Confirm", a question icon, "&Yes" (the default) and "Cancel" (Escape, or closing the box),
// centred on the screen. True only for Yes.
bool ConfirmationDialog(const std::string& text);
// Titled with the application's title, no icon, "OK".
void NoticeDialog(const std::string& text);
// The notice box with the warning icon: for a notice that asks the user to look at something.
void WarningDialog(const std::string& text);
// Titled with the application's title, stop icon, OK; the message followed by ".".
void ErrorBox(const std::string& message);

namespace testing {
// Answers for the next boxes, in order (true: Yes or OK, false: Cancel).
void AnswerNextBoxes(std::vector<bool> answers);
// The boxes shown since the first call of either of these.
std::vector<TShownBox>& ShownBoxes();
// The busy state's next pulse repaints however soon it comes, as if the interval between two
// repaints had passed: the windows are painted between two units without the test waiting.
void NextPulseAtOnce();
// The clock the busy state reads for its repaints and for when its progress first shows: a
// test's own, which moves only as the test moves it; an empty one for the steady clock again.
using TBusyClock = std::function<std::chrono::steady_clock::time_point()>;
void UseBusyClock(TBusyClock clock);
} // namespace testing

// The program's name as its title: the file name without folders, cut at its first ".", every
// letter after the first in lower case ('TrayMixer.exe' -> 'Traymixer').
std::string TitleFromProgramPath(std::string_view programPath, std::string_view separators);

// While one lives, the program is busy with what the user asked: the busy cursor shows, the
// user's input to the windows is dropped, and Pulse lets them repaint. A box shown meanwhile
// lifts all that while it is up.
class TBusy {
public:
    TBusy();
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;
    ~TBusy();
    // Repaints what needs it, at most every few hundredths of a second; nothing when no TBusy
    // lives. Cheap enough to call at every file.
    static void Pulse();
    // How many more pulses come before the work's end, told up front and again where that
    // becomes clearer. Once the work has lasted about a second, the desktop shows how far it
    // is outside the window (the taskbar button, the launcher entry), as often as Pulse
    // repaints, until the busy state ends or a box lifts it.
    static void PulsesAhead(std::size_t pulses);
};

// Where the command line's answers go before any window is made. On Linux, standard output
// (the usage, the version) and standard error. On Windows, as its tools answer: the output the
// program was given (a redirection to a file or a pipe), else the console of the program it was
// started from (cmd.exe's), else a box: the notice for the usage or the version, the error box
// for an error.
void CommandLineAnswer(const std::string& text);
// Tells, before any window is made, why the program cannot start with its command line: one
// line "PROGRAM: MESSAGE" there, or the error box.
void CommandLineError(const std::string& program, const std::string& message);

class TApplication {
public:
    TApplication(int& argc, char** argv);
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    ~TApplication();
    static TApplication& Instance();

    std::string Title() const { return title_; }
    // Shows the main form and runs the message loop until it is closed.
    int Run(TForm& mainForm);

private:
    // The one that exists; each backend's constructor and destructor keep it.
    static TApplication*& Current();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string title_;
};

} // namespace platform
