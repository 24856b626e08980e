#include "app/plot/toxicity_curve.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "app/plot/plot_size_spin.h"
#include "app/plot/plot_styles.h"
#include "app/plot/plot_toolbar.h"
#include "app/shell/tovarin_app.h"

namespace tovarin {

void draw_toxicity_curve(PlotFigure* f, const TimeCourseRun& run) {
    const bool lt = run.analysis == TimeAnalysis::Lt;
    QCPAxisRect* axes = f->add_axes();
    f->yAxis2->setVisible(false);
    QCPAxis* y = axes->axis(QCPAxis::atLeft);
    y->setScaleType(QCPAxis::stLogarithmic);
    y->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    double lo = INFINITY, hi = -INFINITY, right = 0;
    std::size_t index = 0;
    for (const ToxicityCurve& c : toxicity_curves(run)) {
        const QColor color = auto_color(index++);
        auto* line = new QCPGraph(f->xAxis, y);
        line->setLayer(CURVE_LAYER);
        QVector<double> x(c.at.begin(), c.at.end()), v(c.value.begin(), c.value.end());
        line->setData(x, v, true);
        f->sized([line, color](double u) {
            line->setPen(QPen(color, CURVE_WIDTH_PT * u));
            line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, color, color, 6 * u));
        });
        line->setName(QString::fromStdString(c.treatment));
        f->add_to_legend(line);
        // the limits, where they exist
        auto* bars = new QCPErrorBars(f->xAxis, y);
        bars->setLayer(CURVE_LAYER);
        bars->setDataPlottable(line);
        QVector<double> below, above;
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            const bool known = std::isfinite(c.lower[i]) && std::isfinite(c.upper[i]);
            below << (known ? c.value[i] - c.lower[i] : 0);
            above << (known ? c.upper[i] - c.value[i] : 0);
            for (double w : {c.value[i], c.lower[i], c.upper[i]})
                if (std::isfinite(w) && w > 0) lo = std::min(lo, w), hi = std::max(hi, w);
            right = std::max(right, c.at[i]);
        }
        bars->setData(below, above);
        bars->setPen(QPen(color));
    }
    f->xAxis->setRange(0, right > 0 ? right * 1.1 : 1);
    if (std::isfinite(lo)) y->setRange(lo / 1.5, hi * 1.5);
    const QString unit = QString::fromStdString(run.column.unit);
    const QString time = unit.isEmpty() ? QStringLiteral("Time") : "Time (" + unit + ")";
    // the concentrations with the study's unit: the doses of lethal times, or the LC50s
    auto concentration = [&run](const char* heading) {
        return QString::fromStdString(with_unit(heading, run.study));
    };
    f->xAxis->setLabel(lt ? concentration("Dose") : time);
    y->setLabel(lt ? "LT50 (" + (unit.isEmpty() ? QStringLiteral("time") : unit) + ")"
                   : concentration("LC50"));
    f->plot_legend()->setVisible(true);
}

QString dose_axis_title(const TimeCourseRun* run, bool log, const StudyFields& study) {
    QString title = QString::fromStdString(with_unit("Dose", study));
    if (run && run->analysis == TimeAnalysis::Lt)
        title = QString::fromStdString(run->time_axis_title());
    return log ? title + QStringLiteral(" (log10 scale)") : title;
}

}  // namespace tovarin

namespace tovarin {

QWidget* TovarinApp::_build_xaxis_box(QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("xaxis_box"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 0, 10, 4);
    row->setSpacing(4);
    row->addWidget(new QLabel(QStringLiteral("X axis:"), box));
    xaxis_combo = new QComboBox(box);
    xaxis_combo->setObjectName(QStringLiteral("xaxis_combo"));
    xaxis_combo->addItems({QStringLiteral("dose"), QStringLiteral("time")});
    xaxis_combo->setEditable(false);
    xaxis_combo->setEnabled(false);
    xaxis_combo->setToolTip(QStringLiteral(
        "dose: the dose-mortality figure; time: the toxicity curve, each treatment's LC50 with "
        "its limits against the reading time."));
    row->addWidget(xaxis_combo);
    row->addStretch(1);
    box->hide();  // until a run holds readings
    xaxis_box = box;
    return box;
}

bool TovarinApp::toxicity_curve_chosen() const {
    return time_run && xaxis_combo && xaxis_combo->isEnabled() &&
           xaxis_combo->currentText() == QStringLiteral("time");
}

void TovarinApp::render_toxicity_curve() {
    _reset_canvas();
    draw_toxicity_curve(fig, *time_run);
    ax_left = fig->axes();
    ax_right = fig->yAxis2;
    fig->set_size_inches(fig_w->value(), fig_h->value());
    toolbar->update_view();
    fig->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace tovarin
