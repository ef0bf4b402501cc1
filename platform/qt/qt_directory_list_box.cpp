// Qt backend of the directory list: the folders from the root down to the current one with
// open-folder glyphs, then its subfolders with closed ones, each level indented.
#include "platform/files.h"
#include "platform/forms/directory_entries.h"
#include "platform/qt/qt_impl.h"

#include <QApplication>
#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>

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

void TDirectoryListBox::Refill() {
    QListWidget* list = ListOf(*this);
    const QStyle* style = QApplication::style();
    list->clear();
    paths_.clear();
    int current = 0;
    for (const TDirectoryEntry& entry : DirectoryEntries(directory_)) {
        auto* item = new QListWidgetItem(
            style->standardIcon(entry.Open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon),
            qt::ToQt(entry.Text), list);
        item->setData(LevelRole, entry.Level);
        if (entry.Open) {
            current = static_cast<int>(paths_.size());
        }
        paths_.push_back(entry.Path);
    }
    list->setCurrentRow(current);
}

} // namespace platform
