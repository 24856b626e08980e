#pragma once
// A top-to-bottom layout that behaves like packing: every item gets its preferred height and
// the expanding items share what is left over (or what is missing) in equal parts.

#include <QLayout>
#include <QList>

namespace tovarin {

class PackColumn : public QLayout {
    Q_OBJECT
  public:
    explicit PackColumn(QWidget* parent = nullptr);
    ~PackColumn() override;

    // Adds `item` (a widget or a layout) below the others; `expand` lets it take spare height.
    void add_widget(QWidget* w, bool expand);
    void add_layout(QLayout* l, bool expand);

    void addItem(QLayoutItem* item) override;  // not expanding
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;

  private:
    struct Entry {
        QLayoutItem* item;
        bool expand;
    };
    QList<Entry> entries_;
};

}  // namespace tovarin
