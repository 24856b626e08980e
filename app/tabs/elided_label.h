#pragma once
// A one-line label whose text never sets the window's width: what does not fit is cut with
// "…" at the right, and the whole text stays the label's text (set it as the tooltip too).

#include <QLabel>

namespace tovarin {

class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // The text as drawn at the label's present width.
    QString shown_text() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tovarin
