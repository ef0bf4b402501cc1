// Qt backend of the directory list: the folders from the root down to the current one with
// open-folder glyphs, then its subfolders with closed ones, each level indented.
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/forms/minimize_name.h"
#include "platform/qt/qt_impl.h"

#include <QApplication>
#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

namespace platform {

namespace {

constexpr int LevelRole = Qt::UserRole + 1;
constexpr int IndentPerLevel = 8; // at 96 dpi

class IndentDelegate : public QStyledItemDelegate {
public:
    IndentDelegate(QObject* parent, int itemHeight)
        : QStyledItemDelegate(parent), itemHeight_(itemHeight) {}
    void setItemHeight(int height) { itemHeight_ = height; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        indented.rect.adjust(qt::Scaled(IndentPerLevel) * index.data(LevelRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(itemHeight_);
        return size;
    }

private:
    int itemHeight_;
};

QListWidget* ListOf(const TControl& control) {
    return static_cast<QListWidget*>(control.impl().widget.data());
}

std::unique_ptr<TControl::Impl> MakeListImpl(TForm& owner) {
    auto impl = std::make_unique<TControl::Impl>();
    auto* list = new QListWidget(qt::WindowOf(owner));
    list->setItemDelegate(new IndentDelegate(list, qt::Scaled(16)));
    list->setIconSize(QSize(qt::Scaled(16), qt::Scaled(16)));
    list->setUniformItemSizes(true);
    impl->widget = list;
    return impl;
}

bool CaseFreeLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

TDirectoryListBox::TDirectoryListBox(TForm& owner)
    : TControl(MakeListImpl(owner)), directory_(GetCurrentDir()) {
    QListWidget* list = ListOf(*this);
    // Enter and a double-click both open the entry.
    QObject::connect(list, &QListWidget::itemActivated, [this](QListWidgetItem* item) {
        const int row = ListOf(*this)->row(item);
        GuardedCall([this, row] { OpenDirectory(paths_.at(static_cast<std::size_t>(row))); });
    });
    Refill();
}

void TDirectoryListBox::SetItemHeight(int designHeight) {
    static_cast<IndentDelegate*>(ListOf(*this)->itemDelegate())
        ->setItemHeight(qt::Scaled(designHeight));
    ListOf(*this)->doItemsLayout();
}

std::string TDirectoryListBox::Directory() const {
    return directory_;
}

void TDirectoryListBox::OpenDirectory(const std::string& path) {
    if (SameDirectory(path, directory_)) {
        return;
    }
    SetCurrentDir(path); // EInOutError leaves the list where it was
    directory_ = GetCurrentDir();
    Refill();
    UpdateDirLabel();
    if (OnChange) {
        OnChange();
    }
}

std::vector<std::string> TDirectoryListBox::Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < ListOf(*this)->count(); ++i) {
        entries.push_back(qt::FromQt(ListOf(*this)->item(i)->text()));
    }
    return entries;
}

int TDirectoryListBox::SelectedIndex() const {
    return ListOf(*this)->currentRow();
}

void TDirectoryListBox::SetDirLabel(TLabel* label) {
    dirLabel_ = label;
    UpdateDirLabel();
}

void TDirectoryListBox::UpdateDirLabel() {
    if (dirLabel_ == nullptr) {
        return;
    }
    const TLabel& label = *dirLabel_;
    dirLabel_->SetCaption(MinimizeName(
        directory_, Bounds().Width,
        [&label](std::string_view text) { return label.TextWidth(text); }, PathSeparator(),
        PathsHaveDrives()));
}

void TDirectoryListBox::Refill() {
    // The chain of folders from the root down to the current one.
    std::vector<std::string> chain;
    for (std::string path = directory_;; path = ParentDirectory(path)) {
        chain.push_back(path);
        if (ParentDirectory(path) == path) {
            break;
        }
    }
    std::reverse(chain.begin(), chain.end());
    std::vector<std::string> children = ListSubdirectories(directory_);
    std::sort(children.begin(), children.end(), CaseFreeLess);

    QListWidget* list = ListOf(*this);
    const QStyle* style = QApplication::style();
    list->clear();
    paths_.clear();
    auto add = [&](const std::string& path, const std::string& text, int level, bool open) {
        auto* item = new QListWidgetItem(
            style->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon),
            qt::ToQt(text), list);
        item->setData(LevelRole, level);
        paths_.push_back(path);
    };
    for (std::size_t level = 0; level < chain.size(); ++level) {
        const std::string& path = chain[level];
        add(path, level == 0 ? path : path.substr(path.find_last_of('/') + 1),
            static_cast<int>(level), true);
    }
    for (const std::string& child : children) {
        add(JoinPath(directory_, child), child, static_cast<int>(chain.size()), false);
    }
    list->setCurrentRow(static_cast<int>(chain.size()) - 1);
}

} // namespace platform
