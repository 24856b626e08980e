#pragma once
// The figure-size spin boxes: free text that is read as typed when the figure needs it; the
// arrows step by 1 within the range and only they are bound by it.

#include <QAbstractSpinBox>
#include <QString>

namespace tovarin {

class SizeSpin : public QAbstractSpinBox {
    Q_OBJECT
  public:
    // `what` names the value in error texts ("Figure width").
    SizeSpin(const QString& what, double initial, double lo, double hi, QWidget* parent = nullptr);

    // The typed value in inches. Throws std::invalid_argument when the text is not a number,
    // or not a finite number greater than 0.
    double value() const;
    QString text_value() const;
    void set_text(const QString& text);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

  protected:
    StepEnabled stepEnabled() const override;

  private:
    QString what_;
    double lo_, hi_;
};

}  // namespace tovarin
