#include "shell/drop_down.h"

#include <QBasicTimer>
#include <QComboBox>
#include <QListView>
#include <QPointer>
#include <QProxyStyle>
#include <QTimer>
#include <QTimerEvent>

namespace {

// Some styles open a choose-only list as a menu over the box, as tall as
// every entry and as wide as the widest, which measures each entry at every
// opening. This one keeps the list dropping down below the box, with its
// twelve rows, as the editable boxes do.
class DropDownStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// A list lays its entries out when it is next shown, one pass over all of
// them, whatever changed; after a change it does that pass while the window
// waits for the user, so that opening the list after choosing a class does
// not wait for it. A whole new list, or many entries added at once, is laid
// out as soon as the window is free again, as part of choosing the class or
// filling the list. One entry added or removed by the window's own change
// waits a little longer, so that the window shows the change and takes the
// next input first: the pass costs more than the change itself when the
// list is long. A list opened before then lays itself out as it shows.
constexpr int kAfterAnswerMs = 100;

class LayOutWhileIdle final : public QObject {
    Q_OBJECT
public:
    LayOutWhileIdle(QComboBox* box, QListView* list) : QObject(box), list_(list) {}
    void watch(QAbstractItemModel* model) {
        if (watched_) disconnect(watched_, nullptr, this, nullptr);
        watched_ = model;
        connect(model, &QAbstractItemModel::modelReset, this, [this] { schedule(0); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { schedule(0); });
        const auto rowsChanged = [this](const QModelIndex&, int first, int last) {
            schedule(last > first ? 0 : kAfterAnswerMs);
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    }

private:
    void schedule(int delayMs) {
        if (now_) return;  // a pass already due covers this change too
        if (delayMs > 0) {
            if (!later_.isActive()) later_.start(delayMs, this);
            return;
        }
        later_.stop();
        now_ = true;
        QTimer::singleShot(0, this, [this] {
            now_ = false;
            layOut();
        });
    }
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != later_.timerId()) return QObject::timerEvent(event);
        later_.stop();
        layOut();
    }
    void layOut() {
        if (!list_->isVisible()) list_->doItemsLayout();
    }
    QListView* list_;
    QPointer<QAbstractItemModel> watched_;
    QBasicTimer later_;
    bool now_ = false;
};

}  // namespace

void ShowOnlyVisibleEntries(QComboBox* box, QAbstractItemModel* model) {
    if (model) box->setModel(model);
    // Every entry is one line of text in the same font: the list takes the
    // first one's height for all instead of measuring each.
    if (auto* list = qobject_cast<QListView*>(box->view())) {
        list->setUniformItemSizes(true);
        // Scrolling a row at a time makes the list copy every row's place
        // each time it is shown or resized; by pixels, with a row for a
        // step, it reads the whole height once.
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        auto* layout = box->findChild<LayOutWhileIdle*>(QString(), Qt::FindDirectChildrenOnly);
        if (!layout) layout = new LayOutWhileIdle(box, list);
        layout->watch(box->model());
    }
    // The box's own size never follows its entries (it stands where the
    // window's table puts it), so nothing needs to measure them.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (!box->isEditable()) {
        auto* style = new DropDownStyle;
        style->setParent(box);
        box->setStyle(style);
    }
}

#include "drop_down.moc"
