// Win32 backend of the directory list: an owner-drawn LISTBOX with the folders from the drive's
// root down to the current one (open folders), then its subfolders (closed ones), each level
// indented. A double-click or Enter opens the selected entry; Ctrl+H shows the hidden folders,
// F5 lists the folders again. A folder dropped on the window is opened as Enter opens it.
#include "platform/files/files.h"
#include "platform/forms/directory_entries.h"
#include "platform/forms/win32/win32_impl.h"

#include <cmath>
#include <shellapi.h>

namespace platform {

namespace {

constexpr int IndentPerLevel = 8; // at 96 dpi
constexpr LPARAM OpenFlag = 0x10000;

// A small folder: a tab and a body, drawn open (lighter, with a raised front) or closed, in a
// square of the row's height (its figures are for 16 pixels, and grow with the rows).
void DrawFolder(HDC dc, int left, int top, int height, bool open) {
    const auto at = [height](int design) {
        return static_cast<int>(std::lround(design * height / 16.0));
    };
    const int bodyTop = top + height / 2 - at(4);
    const win32::GdiOwner<HBRUSH> fill(
        ::CreateSolidBrush(open ? RGB(255, 230, 140) : RGB(230, 190, 80)));
    const win32::GdiOwner<HPEN> edge(::CreatePen(PS_SOLID, 1, RGB(130, 100, 20)));
    const HGDIOBJ oldBrush = ::SelectObject(dc, fill.get());
    const HGDIOBJ oldPen = ::SelectObject(dc, edge.get());
    ::Rectangle(dc, left + at(1), bodyTop - at(2), left + at(7), bodyTop + at(1));
    ::Rectangle(dc, left + at(1), bodyTop, left + at(14), bodyTop + at(9));
    if (open) {
        const POINT front[] = {{left + at(3), bodyTop + at(3)},
                               {left + at(15), bodyTop + at(3)},
                               {left + at(13), bodyTop + at(9)},
                               {left + at(1), bodyTop + at(9)}};
        ::Polygon(dc, front, 4);
    }
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
}

// Where an entry's name is drawn, after its indentation and its folder, which is as wide as the
// row is high.
RECT TextRect(RECT item, LPARAM data) {
    const int level = static_cast<int>(data & 0xFFFF);
    item.left += 2 + win32::Scaled(IndentPerLevel) * level + (item.bottom - item.top) + 2;
    return item;
}

// An entry's name as the list holds it, in UTF-16.
std::wstring EntryText(HWND list, UINT row) {
    const auto length = static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, row, 0));
    std::wstring text(length + 1, L'\0');
    ::SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

// The whole name of the entry at a point of the list when the list cuts it short ("..."), or
// an empty text.
std::string ElidedNameAt(HWND list, POINT at) {
    const auto hit =
        static_cast<DWORD>(::SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y)));
    if (HIWORD(hit) != 0) {
        return {}; // below the last entry
    }
    const UINT row = LOWORD(hit);
    RECT item{};
    ::SendMessageW(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&item));
    const RECT text = TextRect(item, ::SendMessageW(list, LB_GETITEMDATA, row, 0));
    std::string name = ToUtf8(EntryText(list, row));
    return win32::MeasureText(win32::FontOf(list), name).cx > text.right - text.left
               ? name
               : std::string();
}

void DrawEntry(const DRAWITEMSTRUCT& item) {
    if (item.itemID == static_cast<UINT>(-1)) {
        return;
    }
    const HWND list = item.hwndItem;
    const HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(dc, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const LPARAM data = static_cast<LPARAM>(item.itemData);
    const int level = static_cast<int>(data & 0xFFFF);
    const int height = item.rcItem.bottom - item.rcItem.top;
    const int left = item.rcItem.left + 2 + win32::Scaled(IndentPerLevel) * level;
    DrawFolder(dc, left, item.rcItem.top, height, (data & OpenFlag) != 0);

    const std::wstring text = EntryText(list, item.itemID);
    RECT textRect = TextRect(item.rcItem, data);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // A name too long for the list ends in "...": its tooltip has the whole of it.
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if ((item.itemState & ODS_FOCUS) != 0) {
        ::DrawFocusRect(dc, &item.rcItem);
    }
}

} // namespace

TDirectoryListBox::TDirectoryListBox(TForm& owner)
    : TControl(win32::MakeChild(owner, L"LISTBOX",
                                LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                                    LBS_NOINTEGRALHEIGHT | WS_VSCROLL,
                                WS_EX_CLIENTEDGE)),
      directory_(GetCurrentDir()) {
    auto openSelected = [this] {
        const int row = SelectedIndex();
        if (row >= 0 && static_cast<std::size_t>(row) < paths_.size()) {
            GuardedCall([this, row] { OpenDirectory(paths_[static_cast<std::size_t>(row)]); });
        }
    };
    impl().onCommand = [openSelected](WORD code) {
        if (code == LBN_DBLCLK) {
            openSelected();
        }
    };
    impl().onKey = [openSelected](WPARAM key) {
        if (key != VK_RETURN) {
            return false;
        }
        openSelected();
        return true;
    };
    impl().onDraw = DrawEntry;
    impl().onMouseMove = [this](POINT at) {
        const std::string name = ElidedNameAt(impl().hwnd, at);
        if (name != Hint()) {
            SetHint(name);
        }
    };
    win32::HandleKeys(impl());
    // Ctrl+H anywhere in the window shows or hides the hidden folders; F5 lists them again.
    owner.impl().onShortcut = [this](WPARAM key, bool control) {
        if (control && key == 'H') {
            GuardedCall([this] { SetShowHidden(!ShowHidden()); });
            return true;
        }
        if (!control && key == VK_F5) {
            GuardedCall([this] { Refresh(); });
            return true;
        }
        return false;
    };
    owner.impl().onDrop = [this](const std::string& path) {
        GuardedCall([this, &path] { OpenDirectory(path); });
    };
    ::DragAcceptFiles(owner.impl().hwnd, TRUE);
    SetItemHeight(16);
    ShowStartDirectory();
}

void TDirectoryListBox::SetItemHeight(int designHeight) {
    ::SendMessageW(impl().hwnd, LB_SETITEMHEIGHT, 0, win32::Scaled(designHeight));
    ::InvalidateRect(impl().hwnd, nullptr, TRUE);
}

std::vector<std::string> TDirectoryListBox::Entries() const {
    std::vector<std::string> entries;
    const HWND list = impl().hwnd;
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        entries.push_back(ToUtf8(EntryText(list, static_cast<UINT>(i))));
    }
    return entries;
}

int TDirectoryListBox::SelectedIndex() const {
    return static_cast<int>(::SendMessageW(impl().hwnd, LB_GETCURSEL, 0, 0));
}

void TDirectoryListBox::SetSelectedIndex(int index) {
    ::SendMessageW(impl().hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TDirectoryListBox::Show(const std::vector<TDirectoryEntry>& entries) {
    const HWND list = impl().hwnd;
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    paths_.clear();
    int current = 0;
    for (const TDirectoryEntry& entry : entries) {
        const std::wstring text = ToUtf16(entry.Text);
        const auto row =
            ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(row),
                       static_cast<LPARAM>(entry.Level) | (entry.Open ? OpenFlag : 0));
        if (entry.Open) {
            current = static_cast<int>(paths_.size());
        }
        paths_.push_back(entry.Path);
    }
    ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

} // namespace platform
