#pragma once
// Tick makers of the 2D dose axis, for the plotting library's axes.

#include <qcustomplot.h>

namespace tovarin {

// Round linear steps, no minor ticks; at most `max_ticks` labels.
class DoseLinearTicker : public QCPAxisTicker {
  public:
    void set_max_ticks(int n) { max_ticks_ = n; }
    int max_ticks() const { return max_ticks_; }
    void generate(const QCPRange& range, const QLocale& locale, QChar format_char, int precision,
                  QVector<double>& ticks, QVector<double>* sub_ticks,
                  QVector<QString>* tick_labels) override;

  private:
    int max_ticks_ = 7;
};

// Decades (or 1-2-5 steps in a narrow range) with minor ticks at the 1..9 multiples.
class DoseLogTicker : public QCPAxisTicker {
  public:
    void generate(const QCPRange& range, const QLocale& locale, QChar format_char, int precision,
                  QVector<double>& ticks, QVector<double>* sub_ticks,
                  QVector<QString>* tick_labels) override;
};

}  // namespace tovarin
