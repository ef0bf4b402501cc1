// Qt backend of the directory list: the folders from the root down to the current one drawn as
// open folders, then its subfolders as closed ones, each level indented. Ctrl+H anywhere in the
// window shows or hides the hidden folders; F5 lists them again. A folder dropped anywhere on the
// window is opened as Enter opens it.
#include "platform/files/files.h"
#include "platform/forms/directory_entries.h"
#include "platform/forms/qt/qt_impl.h"

#include <QDir>
#include <QDropEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QMimeData>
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
        // entry while the list has the focus, round the entry as drawn, indented, as the
        // Windows list frames it; in the colour of the entry's text, so that it shows on the
        // highlight and off it, in a light theme or a dark one.
        if ((option.state & QStyle::State_HasFocus) != 0) {
            const bool selected = (option.state & QStyle::State_Selected) != 0;
            painter->save();
            painter->setPen(
                QPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text), 1,
                     Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(indented.rect.adjusted(0, 0, -1, -1));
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

// The one local file or folder a drag carries, or an empty text.
QString DraggedPath(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().front().isLocalFile()) {
        return {};
    }
    return QDir::cleanPath(data->urls().front().toLocalFile());
}

// Takes a folder dragged over the window, wherever it is dropped; what is dropped is opened
// (a file is refused there, with the error box).
class DropOnWindow : public QObject {
public:
    DropOnWindow(QWidget& window, std::function<void(const std::string&)> open)
        : QObject(&window), open_(std::move(open)) {
        window.setAcceptDrops(true);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!DraggedPath(drag->mimeData()).isEmpty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = DraggedPath(drop->mimeData());
            if (path.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            open_(qt::FromQt(path));
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    std::function<void(const std::string&)> open_;
};

QListWidget* ListOf(const TControl& control) {
    return static_cast<QListWidget*>(control.impl().widget.data());
}

// An entry whose name the list cuts short ("...") carries the whole name as its tooltip. The
// room is the delegate's: the row less its indentation, the folder and the text's margins.
void HintElided(QListWidget& list) {
    const int textMargin =
        list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    const QFontMetrics metrics(list.font());
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        const int room = list.viewport()->width() -
                         qt::Scaled(IndentPerLevel) * item->data(LevelRole).toInt() -
                         list.iconSize().width() - 4 * textMargin;
        item->setToolTip(metrics.horizontalAdvance(item->text()) > room ? item->text() : QString());
    }
}

// Hints the elided entries again when the list's width changes.
class HintOnResize : public QObject {
public:
    explicit HintOnResize(QListWidget& list) : QObject(&list), list_(list) {
        list.viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            HintElided(list_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget& list_;
};

std::unique_ptr<TControl::Impl> MakeListImpl(TForm& owner) {
    auto impl = std::make_unique<TControl::Impl>();
    auto* list = new QListWidget(qt::WindowOf(owner));
    list->setItemDelegate(new IndentDelegate(list, qt::Scaled(16)));
    list->setIconSize(QSize(qt::Scaled(16), qt::Scaled(16)));
    list->setUniformItemSizes(true);
    new HintOnResize(*list);
    qt::TellAsFolderList(*list);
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
    new DropOnWindow(*qt::WindowOf(owner), [this](const std::string& path) {
        GuardedCall([this, &path] { OpenDirectory(path); });
    });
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
        // The indentation, which a screen reader cannot see, told in words.
        const QString level = QStringLiteral("level %1").arg(entry.Level + 1);
        item->setData(Qt::AccessibleDescriptionRole,
                      !entry.Open ? level
                      : &entry == &entries.back() || !entries[&entry - entries.data() + 1].Open
                          ? level + QStringLiteral(", the open folder")
                          : level + QStringLiteral(", open"));
        if (entry.Open) {
            current = static_cast<int>(paths_.size());
        }
        paths_.push_back(entry.Path);
    }
    list->setCurrentRow(current);
    HintElided(*list);
}

} // namespace platform
