// Qt backend of the directory list: the folders from the root down to the current one drawn as
// open folders, then its subfolders as closed ones, each level indented. Ctrl+H anywhere in the
// window shows or hides the hidden folders; F5 lists them again.
#include "platform/files/files.h"
#include "platform/forms/directory_entries.h"
#include "platform/forms/qt/qt_impl.h"

#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>

namespace platform {

namespace {

constexpr int LevelRole = Qt::UserRole + 1;
constexpr int IndentPerLevel = 8; // at 96 dpi

// A small folder, as the Windows build draws it: a tab and a body, open (lighter, with a raised
// front) or closed. The styles' own folder icons look the same open and closed.
QIcon FolderIcon(bool open) {
    const int size = qt::Scaled(16);
    const qreal unit = size / 16.0;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(130, 100, 20), 1));
    painter.setBrush(open ? QColor(255, 230, 140) : QColor(230, 190, 80));
    const qreal bodyTop = size / 2.0 - 4 * unit;
    painter.drawRect(QRectF(unit, bodyTop - 2 * unit, 6 * unit, 3 * unit));
    painter.drawRect(QRectF(unit, bodyTop, 13 * unit, 9 * unit));
    if (open) {
        const QPointF front[] = {{3 * unit, bodyTop + 3 * unit},
                                 {15 * unit, bodyTop + 3 * unit},
                                 {13 * unit, bodyTop + 9 * unit},
                                 {unit, bodyTop + 9 * unit}};
        painter.drawPolygon(front, 4);
    }
    return QIcon(pixmap);
}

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
        // The keyboard's place, which not every style marks: a dotted frame round the current
        // entry while the list has the focus.
        if ((option.state & QStyle::State_HasFocus) != 0) {
            painter->save();
            painter->setPen(QPen(option.palette.color(QPalette::HighlightedText), 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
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
    auto* toggleHidden = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), qt::WindowOf(owner));
    QObject::connect(toggleHidden, &QShortcut::activated,
                     [this] { GuardedCall([this] { SetShowHidden(!ShowHidden()); }); });
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), qt::WindowOf(owner));
    QObject::connect(refresh, &QShortcut::activated,
                     [this] { GuardedCall([this] { Refresh(); }); });
    ShowStartDirectory();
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

void TDirectoryListBox::SetSelectedIndex(int index) {
    ListOf(*this)->setCurrentRow(index);
}

void TDirectoryListBox::Show(const std::vector<TDirectoryEntry>& entries) {
    QListWidget* list = ListOf(*this);
    const QIcon openFolder = FolderIcon(true);
    const QIcon closedFolder = FolderIcon(false);
    list->clear();
    paths_.clear();
    int current = 0;
    for (const TDirectoryEntry& entry : entries) {
        auto* item =
            new QListWidgetItem(entry.Open ? openFolder : closedFolder, qt::ToQt(entry.Text), list);
        item->setData(LevelRole, entry.Level);
        if (entry.Open) {
            current = static_cast<int>(paths_.size());
        }
        paths_.push_back(entry.Path);
    }
    list->setCurrentRow(current);
}

} // namespace platform
