#include "app/tabs/pack_column.h"

#include <QWidget>
#include <algorithm>

namespace tovarin {

PackColumn::PackColumn(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

PackColumn::~PackColumn() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void PackColumn::add_widget(QWidget* w, bool expand) {
    addChildWidget(w);
    entries_.append({new QWidgetItem(w), expand});
    invalidate();
}

void PackColumn::add_layout(QLayout* l, bool expand) {
    addChildLayout(l);
    entries_.append({l, expand});
    invalidate();
}

void PackColumn::addItem(QLayoutItem* item) {
    entries_.append({item, false});
    invalidate();
}

int PackColumn::count() const { return static_cast<int>(entries_.size()); }

QLayoutItem* PackColumn::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* PackColumn::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    QLayoutItem* item = entries_.takeAt(index).item;
    invalidate();
    return item;
}

QSize PackColumn::sizeHint() const {
    int w = 0, h = 0;
    for (const Entry& e : entries_) {
        if (e.item->isEmpty()) continue;
        const QSize s = e.item->sizeHint();
        w = std::max(w, s.width());
        h += s.height();
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize PackColumn::minimumSize() const {
    int w = 0, h = 0;
    for (const Entry& e : entries_) {
        if (e.item->isEmpty()) continue;
        const QSize s = e.item->minimumSize();
        w = std::max(w, s.width());
        h += e.expand ? s.height() : e.item->sizeHint().height();
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

Qt::Orientations PackColumn::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

void PackColumn::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect r = rect.marginsRemoved(contentsMargins());
    int used = 0, expanding = 0;
    for (const Entry& e : entries_) {
        if (e.item->isEmpty()) continue;
        used += e.item->sizeHint().height();
        if (e.expand) ++expanding;
    }
    const int spare = r.height() - used;
    int given = 0;  // spare handed out so far
    int seen = 0;
    int y = r.y();
    for (const Entry& e : entries_) {
        if (e.item->isEmpty()) continue;
        int h = e.item->sizeHint().height();
        if (e.expand && expanding > 0) {
            ++seen;
            const int share = seen == expanding ? spare - given : spare / expanding;
            given += share;
            h = std::max(h + share, e.item->minimumSize().height());
        }
        e.item->setGeometry(QRect(r.x(), y, r.width(), h));
        y += h;
    }
}

}  // namespace tovarin
