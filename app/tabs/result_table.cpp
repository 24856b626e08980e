#include "app/tabs/result_table.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace tovarin {

namespace {

// A cell as wide as its text with a little air, as high as the table's rows.
class CellDelegate : public QStyledItemDelegate {
  public:
    explicit CellDelegate(ResultTable* table) : QStyledItemDelegate(table), table_(table) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        return {option.fontMetrics.horizontalAdvance(text) + 12, table_->row_height()};
    }

  private:
    ResultTable* table_;
};

// The leading number of a cell ("3.781 (2.1–5.3)" gives 3.781), in any locale.
bool leading_number(const QString& text, double& value) {
    const QByteArray bytes = text.trimmed().toUtf8();
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    return ec == std::errc() && ptr != bytes.constData() && std::isfinite(value);
}

// A cell in a tab-separated line: tabs and line breaks would start another cell or row.
QString tsv_cell(QString text) {
    for (QChar& ch : text)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
            ch = QLatin1Char(' ');
    return text;
}

}  // namespace

// ---- model ----

ResultModel::ResultModel(std::vector<ResultColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

int ResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columnCount()) return {};
    const ResultColumn& c = columns_[static_cast<std::size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return c.text ? c.text(index.row()) : QString();
        case Qt::ToolTipRole:
            if (c.tooltip)
                if (QString tip = c.tooltip(index.row()); !tip.isEmpty()) return tip;
            return {};
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        default:
            return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    const ResultColumn& column = columns_[static_cast<std::size_t>(section)];
    return column.live_heading ? column.live_heading() : column.heading;
}

void ResultModel::set_heading(int column, const QString& heading) {
    if (column < 0 || column >= columnCount()) return;
    if (columns_[static_cast<std::size_t>(column)].heading == heading) return;
    columns_[static_cast<std::size_t>(column)].heading = heading;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ResultModel::show_rows(int rows) {
    beginResetModel();
    rows_ = std::max(rows, 0);
    ++generation_;
    endResetModel();
}

// ---- sorting ----

bool ResultSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto* model = static_cast<const ResultModel*>(sourceModel());
    const int column = left.column();
    const auto rows = static_cast<std::size_t>(model->rowCount());
    if (keys_column_ != column || keys_generation_ != model->generation() || keys_.size() != rows) {
        QCollator collator;  // natural order: "T2" before "T10"
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        keys_.clear();
        keys_.reserve(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            const QString text = model->index(static_cast<int>(r), column).data().toString();
            double value = 0;
            const bool number = leading_number(text, value);
            keys_.push_back({number, value, collator.sortKey(text)});
        }
        keys_column_ = column;
        keys_generation_ = model->generation();
    }
    const auto l = static_cast<std::size_t>(left.row());
    const auto r = static_cast<std::size_t>(right.row());
    const Key& a = keys_[l];
    const Key& b = keys_[r];
    if (a.number != b.number) return a.number;  // numbers first, then texts
    if (a.number && a.value != b.value) return a.value < b.value;
    return a.text.compare(b.text) < 0;
}

// ---- view ----

ResultTable::ResultTable(std::vector<ResultColumn> columns, int column_width, int visible_rows,
                         QWidget* parent)
    : QTreeView(parent), visible_rows_(visible_rows) {
    const int count = static_cast<int>(columns.size());
    model_ = new ResultModel(std::move(columns), this);
    proxy_ = new ResultSortProxy(this);
    proxy_->setSourceModel(model_);
    setModel(proxy_);
    setItemDelegate(new CellDelegate(this));
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // a third click on a heading gives back the held order
    header()->setSortIndicatorClearable(true);
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    for (int c = 0; c < count; ++c) setColumnWidth(c, column_width);
}

int ResultTable::row_height() const {
    // The plain delegate's height of a one-line row, with a little air above and below.
    QStandardItemModel sample(1, 1);
    sample.setData(sample.index(0, 0), QStringLiteral("Ag"));
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    const QStyledItemDelegate plain;
    const int h = plain.sizeHint(opt, sample.index(0, 0)).height();
    return std::max(h, fontMetrics().height() + 6);
}

QSize ResultTable::sizeHint() const {
    const int frame = 2 * frameWidth();
    const int w = frame + header()->length();
    const int h = frame + header()->sizeHint().height() + visible_rows_ * row_height();
    return {w, h};
}

void ResultTable::show_rows(int rows) {
    model_->show_rows(rows);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

int ResultTable::row_count() const { return proxy_->rowCount(); }

QStringList ResultTable::headings() const {
    QStringList out;
    for (int c = 0; c < model_->columnCount(); ++c)
        out << model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

QString ResultTable::text(int view_row, int column) const {
    return proxy_->index(view_row, column).data(Qt::DisplayRole).toString();
}

QString ResultTable::tool_tip(int view_row, int column) const {
    return proxy_->index(view_row, column).data(Qt::ToolTipRole).toString();
}

int ResultTable::held_row(int view_row) const {
    return proxy_->mapToSource(proxy_->index(view_row, 0)).row();
}

QString ResultTable::selection_text() const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) return {};
    std::vector<char> rows(static_cast<std::size_t>(row_count()), 0);
    std::vector<char> columns(static_cast<std::size_t>(model_->columnCount()), 0);
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r) rows[static_cast<std::size_t>(r)] = 1;
        for (int c = range.left(); c <= range.right(); ++c)
            columns[static_cast<std::size_t>(c)] = 1;
    }
    QStringList lines;
    QStringList heading;
    const QStringList names = headings();
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c]) heading << tsv_cell(names[static_cast<int>(c)]);
    lines << heading.join(QLatin1Char('\t'));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r]) continue;
        QStringList cells;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c]) continue;
            const QModelIndex i = proxy_->index(static_cast<int>(r), static_cast<int>(c));
            cells << (selection.contains(i) ? tsv_cell(i.data().toString()) : QString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString ResultTable::all_text() const {
    QStringList lines;
    QStringList heading;
    for (const QString& h : headings()) heading << tsv_cell(h);
    lines << heading.join(QLatin1Char('\t'));
    const int columns = model_->columnCount();
    for (int r = 0; r < row_count(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) cells << tsv_cell(text(r, c));
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void ResultTable::fit_columns() {
    for (int c = 0; c < model_->columnCount(); ++c) resizeColumnToContents(c);
}

QMenu* ResultTable::make_context_menu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copy = menu->addAction(QStringLiteral("Copy"), this, [this] {
        QApplication::clipboard()->setText(selection_text());
    });
    copy->setEnabled(selectionModel()->hasSelection());
    menu->addAction(QStringLiteral("Copy all"), this,
                    [this] { QApplication::clipboard()->setText(all_text()); });
    menu->addAction(QStringLiteral("Fit columns to contents"), this, [this] { fit_columns(); });
    return menu;
}

void ResultTable::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        if (selectionModel()->hasSelection()) QApplication::clipboard()->setText(selection_text());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ResultTable::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = make_context_menu(this);
    menu->exec(event->globalPos());
    delete menu;
}

bool ResultTable::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex i = indexAt(help->pos());
    QString tip = i.data(Qt::ToolTipRole).toString();
    if (i.isValid()) {
        // a cell cut at its column's width shows its whole text, above its note
        const QString text = i.data(Qt::DisplayRole).toString();
        const int air = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
        if (fontMetrics().horizontalAdvance(text) + air > visualRect(i).width())
            tip = tip.isEmpty() ? text : text + QLatin1Char('\n') + tip;
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(i));
    }
    return true;
}

}  // namespace tovarin
