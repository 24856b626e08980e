#pragma once
// The Analysis tab's result tables (summary, comparison, ratios): a view over the held results
// whose cell texts and tooltips are formed only when a cell is shown, sorted, copied or fitted,
// so a table of 89,700 ratio rows fills at once.
//
// A table is a list of columns. To add one, append a ResultColumn where the table is built
// (its heading, the text of row r and, when a row needs saying more, its tooltip); the width,
// the centred alignment, sorting, copying and the cut-cell tooltips come with it. A column
// reads the held results the table's owner keeps: after they change, call show_rows() with
// the number of rows held now (clear() shows none). Row numbers passed to a column are those
// of the held results, in their order; held_row() maps a row of the (sorted) view to it.

#include <QAbstractTableModel>
#include <QCollator>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <functional>
#include <vector>

class QMenu;

namespace tovarin {

struct ResultColumn {
    QString heading;
    std::function<QString(int row)> text;
    std::function<QString(int row)> tooltip = {};  // empty text or no function: none
    std::function<QString()> live_heading = {};    // when set, the heading the held results give
};

// The held rows as a table model: row r's cell in column c is columns[c].text(r).
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ResultModel(std::vector<ResultColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void show_rows(int rows);
    // A column's heading changed (the lethal-time tables say "LT50" where others say "LC50").
    void set_heading(int column, const QString& heading);
    // Counts the resets, so that what was derived from the cells knows when it is stale.
    unsigned generation() const { return generation_; }

  private:
    std::vector<ResultColumn> columns_;
    int rows_ = 0;
    unsigned generation_ = 0;
};

// Sorts the view by a column, numbers by value (before texts), texts in natural order; the
// held rows keep theirs. Column -1 is the held order.
class ResultSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    struct Key {
        bool number;
        double value;
        QCollatorSortKey text;
    };
    // one key per held row of one column, formed once per sort
    mutable std::vector<Key> keys_;
    mutable int keys_column_ = -1;
    mutable unsigned keys_generation_ = 0;
};

class ResultTable : public QTreeView {
    Q_OBJECT
  public:
    // Every column `column_width` px wide, content centred, asking for the height of
    // `visible_rows` rows.
    ResultTable(std::vector<ResultColumn> columns, int column_width, int visible_rows,
                QWidget* parent = nullptr);

    QSize sizeHint() const override;
    int visible_rows() const { return visible_rows_; }
    // Height of one row in the current font and style (as the preview table's rows).
    int row_height() const;

    // Shows `rows` held rows (their texts read when shown); the view scrolls back to the
    // first column and row.
    void show_rows(int rows);
    void clear() { show_rows(0); }
    void set_heading(int column, const QString& heading) { model_->set_heading(column, heading); }

    // What the view shows, in its order.
    int row_count() const;
    QStringList headings() const;
    QString text(int view_row, int column) const;
    QString tool_tip(int view_row, int column) const;
    int held_row(int view_row) const;

    // The selected cells (or every cell) as tab-separated lines under a heading line, the
    // rows in the view's order, the columns those with a selected cell.
    QString selection_text() const;
    QString all_text() const;
    // Widens or narrows each column to its heading and the texts in view.
    void fit_columns();
    // "Copy", "Copy all" and "Fit columns to contents"; the caller owns the menu.
    QMenu* make_context_menu(QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    ResultModel* model_;
    ResultSortProxy* proxy_;
    int visible_rows_;
};

}  // namespace tovarin
