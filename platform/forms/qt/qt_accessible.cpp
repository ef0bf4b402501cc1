// What a screen reader is told of the window beyond Qt's own: the form is a frame (a plain
// top-level widget is told as a filler), and each folder of the directory list offers the one
// thing Enter and a double-click do to it, "Open folder", where Qt's list offers "Toggle", a
// selection that opens nothing.
#include "platform/forms/qt/qt_impl.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWindow>
#include <vector>

namespace platform {

namespace {

// The dynamic properties that mark the widgets told here, on the widgets themselves.
constexpr const char* FormMark = "traymixerForm";
constexpr const char* FolderListMark = "traymixerFolderList";

const QString OpenFolder = QStringLiteral("Open folder");

// The list, while it is one: null once it is being taken down (a QWidget then, no more).
QListWidget* Alive(QObject* list) {
    return qobject_cast<QListWidget*>(list);
}

// One entry of the folder list, by its row: read from the list each time it is asked, so that
// it tells what the row shows now, whatever the list was refilled with.
class FolderEntry : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    FolderEntry(QListWidget* list, int row) : list_(list), row_(row) {}

    bool isValid() const override { return Item() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        const QListWidgetItem* item = Item();
        if (item == nullptr) {
            return {};
        }
        switch (t) {
        case QAccessible::Name:
            return item->text();
        case QAccessible::Description:
            return item->data(Qt::AccessibleDescriptionRole).toString();
        case QAccessible::Help:
            return item->toolTip();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QRect rect() const override {
        const QListWidgetItem* item = Item();
        if (item == nullptr) {
            return {};
        }
        const QRect shown = list_->visualItemRect(item);
        return {list_->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QListWidgetItem* item = Item();
        if (item == nullptr) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = item->isSelected();
        state.focused = list_->hasFocus() && list_->currentRow() == row_;
        if (!list_->isVisible() ||
            !list_->viewport()->rect().intersects(list_->visualItemRect(item))) {
            state.invisible = true;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {OpenFolder}; }
    QString localizedActionDescription(const QString& name) const override {
        return name == OpenFolder ? QStringLiteral("Opens the folder, as Enter does") : QString();
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        return name == OpenFolder ? QStringList{QStringLiteral("Return")} : QStringList();
    }
    void doAction(const QString& name) override {
        if (name != OpenFolder || Item() == nullptr) {
            return;
        }
        // Once the screen reader has its answer: opening may show a notice, which waits.
        QMetaObject::invokeMethod(
            list_.data(),
            [pointer = list_, row = row_] {
                if (QListWidget* list = Alive(pointer.data());
                    list != nullptr && row < list->count()) {
                    Q_EMIT list->itemActivated(list->item(row));
                }
            },
            Qt::QueuedConnection);
    }

private:
    QListWidgetItem* Item() const {
        const QListWidget* list = Alive(list_.data());
        return list != nullptr && row_ < list->count() ? list->item(row_) : nullptr;
    }

    QPointer<QListWidget> list_;
    int row_;
};

// The folder list: a list whose children are its entries, each made when first asked for and
// kept, by row, while the list lives.
class FolderList : public QAccessibleWidget {
public:
    explicit FolderList(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) {}
    FolderList(const FolderList&) = delete;
    FolderList& operator=(const FolderList&) = delete;
    ~FolderList() override {
        for (const QAccessible::Id id : entries_) {
            if (id != 0) {
                QAccessible::deleteAccessibleInterface(id);
            }
        }
    }

    int childCount() const override { return List() != nullptr ? List()->count() : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        const auto row = static_cast<std::size_t>(index);
        if (row >= entries_.size()) {
            entries_.resize(row + 1, 0);
        }
        if (entries_[row] == 0) {
            entries_[row] =
                QAccessible::registerAccessibleInterface(new FolderEntry(List(), index));
        }
        return QAccessible::accessibleInterface(entries_[row]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t row = 0; row < entries_.size(); ++row) {
            if (entries_[row] != 0 && QAccessible::accessibleInterface(entries_[row]) == child) {
                return static_cast<int>(row) < childCount() ? static_cast<int>(row) : -1;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (List() == nullptr) {
            return nullptr;
        }
        const QPoint at = List()->viewport()->mapFromGlobal(QPoint(x, y));
        const QListWidgetItem* item = List()->itemAt(at);
        return item != nullptr ? child(List()->row(item)) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return List() != nullptr && List()->hasFocus() ? child(List()->currentRow()) : nullptr;
    }

private:
    QListWidget* List() const { return Alive(widget()); }

    mutable std::vector<QAccessible::Id> entries_;
};

QAccessibleInterface* Told(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (widget->property(FormMark).toBool()) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    // Asked again while the list is taken down, when it is a QListWidget no more.
    auto* list = qobject_cast<QListWidget*>(widget);
    if (list != nullptr && list->property(FolderListMark).toBool()) {
        return new FolderList(list);
    }
    return nullptr;
}

void InstallOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(Told);
        return true;
    }();
    (void)installed;
}

} // namespace

void qt::TellAsForm(QWidget& window) {
    InstallOnce();
    window.setProperty(FormMark, true);
}

void qt::TellAsFolderList(QListWidget& list) {
    InstallOnce();
    list.setProperty(FolderListMark, true);
}

} // namespace platform
