#pragma once
// A left-to-right row of widgets, each at its preferred size with its own space left and
// right, that goes on in a second (third...) row when the width runs out, so that no widget is
// ever squeezed or cut. Rows are aligned to the top left; widgets keep their order.

#include <QLayout>
#include <QList>

namespace tovarin {

class WrapRow : public QLayout {
    Q_OBJECT
  public:
    explicit WrapRow(QWidget* parent = nullptr);
    ~WrapRow() override;

    // Adds `w` after the others with `left` and `right` pixels of space around it;
    // `keep_with_next` keeps it on the row of the widget added after it (a label and its
    // control).
    void add_widget(QWidget* w, int left, int right, bool keep_with_next = false);
    // Vertical space between two rows.
    void set_row_spacing(int px) { row_spacing_ = px; }

    void addItem(QLayoutItem* item) override;  // no space around
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

  private:
    struct Entry {
        QLayoutItem* item;
        int left, right;
        bool keep_with_next;
    };
    // Lays the items out in `rect` (only measures when `apply` is false); returns the height.
    int arrange(const QRect& rect, bool apply) const;

    QList<Entry> entries_;
    int row_spacing_ = 4;
};

}  // namespace tovarin
