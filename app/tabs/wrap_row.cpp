#include "app/tabs/wrap_row.h"

#include <QWidget>
#include <algorithm>

namespace tovarin {

WrapRow::WrapRow(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

WrapRow::~WrapRow() {
    for (const Entry& e : entries_) delete e.item;
}

void WrapRow::add_widget(QWidget* w, int left, int right, bool keep_with_next) {
    addChildWidget(w);
    entries_.push_back({new QWidgetItem(w), left, right, keep_with_next});
    invalidate();
}

void WrapRow::addItem(QLayoutItem* item) { entries_.push_back({item, 0, 0, false}); }

int WrapRow::count() const { return static_cast<int>(entries_.size()); }

QLayoutItem* WrapRow::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* WrapRow::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    return entries_.takeAt(index).item;
}

QSize WrapRow::sizeHint() const {
    // everything on one row
    int w = 0, h = 0;
    for (const Entry& e : entries_) {
        if (e.item->isEmpty()) continue;
        const QSize s = e.item->sizeHint();
        w += e.left + s.width() + e.right;
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

QSize WrapRow::minimumSize() const {
    // the widest group of items kept together: anything narrower would cut it
    int w = 0, h = 0, group = 0;
    for (const Entry& e : entries_) {
        if (e.item->isEmpty()) continue;
        const QSize s = e.item->sizeHint();
        group += e.left + s.width() + e.right;
        h = std::max(h, s.height());
        if (!e.keep_with_next) {
            w = std::max(w, group);
            group = 0;
        }
    }
    w = std::max(w, group);
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

int WrapRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void WrapRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapRow::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), row_h = 0;
    // first the rows, then each row's items centred on the row's height
    struct Placed {
        QLayoutItem* item;
        int x, w, h;
    };
    QList<Placed> row;
    auto flush = [&] {
        if (apply)
            for (const Placed& p : row)
                p.item->setGeometry(QRect(p.x, y + (row_h - p.h) / 2, p.w, p.h));
        row.clear();
    };
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.item->isEmpty()) continue;
        const QSize s = e.item->sizeHint();
        // a group starts where the item before does not hold on to this one
        const bool starts_group = i == 0 || !entries_[i - 1].keep_with_next;
        if (starts_group && !row.isEmpty()) {
            int need = 0;
            for (qsizetype j = i; j < entries_.size(); ++j) {
                const Entry& g = entries_[j];
                if (!g.item->isEmpty()) need += g.left + g.item->sizeHint().width() + g.right;
                if (!g.keep_with_next) break;
            }
            if (x + need > area.right() + 1) {
                flush();
                y += row_h + row_spacing_;
                x = area.x();
                row_h = 0;
            }
        }
        row.push_back({e.item, x + e.left, s.width(), s.height()});
        x += e.left + s.width() + e.right;
        row_h = std::max(row_h, s.height());
    }
    flush();
    const QMargins m = contentsMargins();
    return y + row_h - rect.y() + m.bottom();
}

}  // namespace tovarin
