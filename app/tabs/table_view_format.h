#pragma once
// Headings-only tables of the Analysis tab and the texts of their rows.

#include <QStringList>
#include <QTreeWidget>
#include <initializer_list>
#include <string>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"

namespace tovarin {

// A table that shows column headings only, every column `column_width` px wide with centred
// content, asking for the height of `visible_rows` rows.
class HeadingTable : public QTreeWidget {
    Q_OBJECT
  public:
    HeadingTable(const QStringList& columns, int column_width, int visible_rows,
                 QWidget* parent = nullptr);

    QSize sizeHint() const override;
    int visible_rows() const { return visible_rows_; }
    // Height of one row in the current font and style.
    int row_height() const;
    // Appends one row of centred texts, placed by position.
    void add_row(const QStringList& values);

  private:
    int visible_rows_;
};

// Appends one row of centred texts to any table widget (a HeadingTable sizes it too).
void add_centred_row(QTreeWidget* table, const QStringList& values);

// Shows `note` (why limits are missing or weak, or that a treatment is left uncorrected) as the
// tooltip of the item's given columns; nothing when it is empty.
void set_note_tooltip(QTreeWidgetItem* item, std::initializer_list<int> columns,
                      const std::string& note);

// "%.4g" of a finite value, "NA" otherwise.
QString ratio_number_text(double v);
// Lower and upper limit in "%.4g" joined by an en dash, or "NA" unless both are finite.
QString ratio_interval_text(double lo, double hi);
// Display texts of one ratio row: LCx, Reference, Target, Ratio, CI95, Method, Note.
QStringList ratio_row_texts(const RatioRow& row);
// The row shown when the ratio table is empty.
QStringList ratio_placeholder_texts();
// Display texts of one comparison row: Test, df, ChiSq, p, Decision.
QStringList comparison_row_texts(const QString& test, const LrtTest& t);

}  // namespace tovarin
