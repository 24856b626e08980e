#include "app/plot/plot_size_spin.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovarin {

namespace {

// The shortest text of a value, with one decimal for whole numbers ("8.0", "8.5").
QString size_text(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(v, 'f', 1);
    return QString::number(v, 'g', 15);
}

}  // namespace

SizeSpin::SizeSpin(const QString& what, double initial, double lo, double hi, QWidget* parent)
    : QAbstractSpinBox(parent), what_(what), lo_(lo), hi_(hi) {
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText(size_text(initial));
    // five characters of text beside the arrows
    const int text_w = fontMetrics().horizontalAdvance(QStringLiteral("00000"));
    setMinimumWidth(text_w + 28);
    setMaximumWidth(text_w + 28);
}

QString SizeSpin::text_value() const { return lineEdit()->text(); }

void SizeSpin::set_text(const QString& text) { lineEdit()->setText(text); }

double SizeSpin::value() const {
    const QString t = text_value();
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    if (!ok)
        throw std::invalid_argument(
            QStringLiteral("%1 is not a number: \"%2\"").arg(what_, t).toStdString());
    if (!std::isfinite(v) || v <= 0)
        throw std::invalid_argument(QStringLiteral("%1 must be a positive number of inches: \"%2\"")
                                        .arg(what_, t)
                                        .toStdString());
    return v;
}

void SizeSpin::stepBy(int steps) {
    bool ok = false;
    const double v = text_value().trimmed().toDouble(&ok);
    // text that is no number starts again from the lower end
    double next = (ok && std::isfinite(v)) ? v + steps : lo_;
    next = std::clamp(next, lo_, hi_);
    lineEdit()->setText(size_text(next));
}

QValidator::State SizeSpin::validate(QString&, int&) const { return QValidator::Acceptable; }

QAbstractSpinBox::StepEnabled SizeSpin::stepEnabled() const {
    bool ok = false;
    const double v = text_value().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (v < hi_) e |= StepUpEnabled;
    if (v > lo_) e |= StepDownEnabled;
    return e;
}

}  // namespace tovarin
