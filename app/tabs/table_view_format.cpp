#include "app/tabs/table_view_format.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "engine/probit/number_format.h"
#include "engine/session/result_texts.h"

namespace tovarin {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList texts(const TextRow& row) {
    QStringList out;
    for (const std::string& s : row) out << q(s);
    return out;
}

}  // namespace

HeadingTable::HeadingTable(const QStringList& columns, int column_width, int visible_rows,
                           QWidget* parent)
    : QTreeWidget(parent), visible_rows_(visible_rows) {
    setColumnCount(static_cast<int>(columns.size()));
    setHeaderLabels(columns);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    for (int c = 0; c < columns.size(); ++c) setColumnWidth(c, column_width);
}

int HeadingTable::row_height() const {
    // The delegate's height of a one-line row, with a little air above and below the text.
    QStandardItemModel sample(1, 1);
    sample.setData(sample.index(0, 0), QStringLiteral("Ag"));
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    const int h = itemDelegate()->sizeHint(opt, sample.index(0, 0)).height();
    return std::max(h, fontMetrics().height() + 6);
}

QSize HeadingTable::sizeHint() const {
    const int frame = 2 * frameWidth();
    const int w = frame + header()->length();
    const int h = frame + header()->sizeHint().height() + visible_rows_ * row_height();
    return {w, h};
}

void HeadingTable::add_row(const QStringList& values) {
    auto* item = new QTreeWidgetItem(values);
    const int h = row_height();
    for (int c = 0; c < values.size(); ++c) {
        item->setTextAlignment(c, Qt::AlignCenter);
        item->setSizeHint(c, QSize(fontMetrics().horizontalAdvance(values[c]) + 12, h));
    }
    addTopLevelItem(item);
}

void add_centred_row(QTreeWidget* table, const QStringList& values) {
    if (auto* heading = qobject_cast<HeadingTable*>(table)) {
        heading->add_row(values);
        return;
    }
    auto* item = new QTreeWidgetItem(values);
    for (int c = 0; c < values.size(); ++c) item->setTextAlignment(c, Qt::AlignCenter);
    table->addTopLevelItem(item);
}

void set_note_tooltip(QTreeWidgetItem* item, std::initializer_list<int> columns,
                      const std::string& note) {
    if (note.empty()) return;
    for (int c : columns) item->setToolTip(c, q(note));
}

QString ratio_number_text(double v) { return q(fmt_ratio(v)); }

QString ratio_interval_text(double lo, double hi) { return q(fmt_ratio_ci(lo, hi)); }

QStringList ratio_row_texts(const RatioRow& row) { return texts(ratio_row(row)); }

QStringList ratio_placeholder_texts() { return texts(ratio_placeholder_row()); }

QStringList comparison_row_texts(const QString& test, const LrtTest& t) {
    return texts(comparison_row(test.toStdString(), t));
}

}  // namespace tovarin
