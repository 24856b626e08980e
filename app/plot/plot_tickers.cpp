#include "app/plot/plot_tickers.h"

#include "app/plot/plot_ticks.h"

namespace tovarin {

void DoseLinearTicker::generate(const QCPRange& range, const QLocale&, QChar, int,
                                QVector<double>& ticks, QVector<double>* sub_ticks,
                                QVector<QString>* tick_labels) {
    const double step = nice_step(range.lower, range.upper, max_ticks_);
    const std::vector<double> t = nice_ticks(range.lower, range.upper, max_ticks_);
    ticks = QVector<double>(t.begin(), t.end());
    if (sub_ticks) sub_ticks->clear();
    if (tick_labels) {
        tick_labels->clear();
        for (double v : ticks) tick_labels->push_back(linear_tick_text(v, step));
    }
}

void DoseLogTicker::generate(const QCPRange& range, const QLocale&, QChar, int,
                             QVector<double>& ticks, QVector<double>* sub_ticks,
                             QVector<QString>* tick_labels) {
    const std::vector<double> major = log_major_ticks(range.lower, range.upper);
    ticks = QVector<double>(major.begin(), major.end());
    if (sub_ticks) {
        const std::vector<double> minor = log_minor_ticks(range.lower, range.upper, major);
        *sub_ticks = QVector<double>(minor.begin(), minor.end());
    }
    if (tick_labels) {
        tick_labels->clear();
        for (double v : ticks) tick_labels->push_back(log_tick_text(v));
    }
}

}  // namespace tovarin
