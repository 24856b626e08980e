#include "app/plot/plot_figure.h"

#include <QFont>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/plot/plot_styles.h"
#include "app/plot/plot_tickers.h"

namespace tovarin {

namespace {

void style_axis(PlotFigure* f, QCPAxis* axis) {
    f->sized([f, axis](double u) {
        const QPen line(QColor(0, 0, 0), 0.8 * u);
        axis->setBasePen(line);
        axis->setTickPen(line);
        axis->setSubTickPen(QPen(QColor(0, 0, 0), 0.6 * u));
        axis->setTickLength(0, f->units(3.5));
        axis->setSubTickLength(0, f->units(2.0));
        axis->setTickLabelPadding(f->units(3.5));
        axis->setLabelPadding(f->units(4.0));
    });
    axis->setTickLabelFont(figure_font(10));
    axis->setLabelFont(figure_font(10));
    axis->setTickLabelColor(QColor(0, 0, 0));
    axis->setLabelColor(QColor(0, 0, 0));
    axis->grid()->setVisible(false);
    axis->grid()->setZeroLinePen(Qt::NoPen);
}

void dashed_grid(PlotFigure* f, QCPAxis* axis) {
    f->sized([axis](double u) {
        QColor c(0x80, 0x80, 0x80);
        c.setAlphaF(0.3);
        axis->grid()->setPen(QPen(c, 0.8 * u, Qt::DashLine));
        axis->grid()->setSubGridPen(QPen(c, 0.6 * u, Qt::DashLine));
    });
    axis->grid()->setVisible(true);
    axis->grid()->setSubGridVisible(true);
    axis->grid()->setZeroLinePen(Qt::NoPen);
    axis->grid()->setAntialiased(true);
    axis->grid()->setAntialiasedSubGrid(true);
}

// A legend entry that may paint past its own box, into the legend's: glyphs and markers drawn
// at a saved figure's resolution can reach a little beyond the box measured for the screen.
class LegendEntry : public QCPPlottableLegendItem {
  public:
    using QCPPlottableLegendItem::QCPPlottableLegendItem;

  protected:
    QRect clipRect() const override {
        return mParentLegend ? mParentLegend->outerRect() : mOuterRect;
    }
};

// Gives every text of a figure (axis labels and ticks, the legend and its entries) its font as
// resolved for `device`, so that the sizes measured for the layout are those painted; restore()
// gives the screen's fonts back.
class FontsOnDevice {
  public:
    FontsOnDevice(QCustomPlot* plot, QPaintDevice* device) {
        if (!device) return;
        for (QCPAxisRect* rect : plot->axisRects())
            for (QCPAxis* a : rect->axes()) {
                const QFont tick = a->tickLabelFont(), label = a->labelFont();
                undo_.push_back([a, tick, label] {
                    a->setTickLabelFont(tick);
                    a->setLabelFont(label);
                });
                a->setTickLabelFont(QFont(tick, device));
                a->setLabelFont(QFont(label, device));
            }
        if (QCPLegend* l = plot->legend) {
            const QFont f = l->font();
            undo_.push_back([l, f] { l->setFont(f); });
            l->setFont(QFont(f, device));
            for (int i = 0; i < l->itemCount(); ++i) {
                QCPAbstractLegendItem* item = l->item(i);
                const QFont g = item->font();
                undo_.push_back([item, g] { item->setFont(g); });
                item->setFont(QFont(g, device));
            }
        }
    }
    void restore() {
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
        undo_.clear();
    }
    ~FontsOnDevice() { restore(); }

  private:
    std::vector<std::function<void()>> undo_;
};

// Data vertices of every plottable of `rect`, in pixels.
std::vector<QPointF> data_vertices(QCPAxisRect* rect) {
    std::vector<QPointF> out;
    for (QCPAbstractPlottable* p : rect->plottables()) {
        auto* g = qobject_cast<QCPGraph*>(p);
        if (!g || !g->visible()) continue;
        const auto data = g->data();
        const int n = data->size();
        // long curves are thinned; every observed point counts
        const int step = std::max(1, n / 100);
        int i = 0;
        for (auto it = data->constBegin(); it != data->constEnd(); ++it, ++i) {
            if (i % step != 0 && i != n - 1) continue;
            if (!std::isfinite(it->key) || !std::isfinite(it->value)) continue;
            out.push_back(g->coordsToPixels(it->key, it->value));
        }
    }
    return out;
}

}  // namespace

PlotFigure::PlotFigure(double width_in, double height_in, QWidget* parent)
    : QCustomPlot(parent), width_in_(width_in), height_in_(height_in), units_per_pt_(PX_PER_PT) {
    // a figure starts without axes
    plotLayout()->clear();
    setBackground(QBrush(Qt::white));
    addLayer(BAND_LAYER, layer("main"), QCustomPlot::limAbove);
    addLayer(CURVE_LAYER, layer(BAND_LAYER), QCustomPlot::limAbove);
    addLayer(POINTS_LAYER, layer(CURVE_LAYER), QCustomPlot::limAbove);
    setAntialiasedElements(QCP::aeAll);
    setNoAntialiasingOnDrag(false);
    setAutoAddPlottableToLegend(false);
    setMinimumSize(120, 90);
}

int PlotFigure::units(double points) const {
    return static_cast<int>(std::lround(points * units_per_pt_));
}

void PlotFigure::sized(std::function<void(double)> apply) {
    apply(units_per_pt_);
    sizers_.push_back(std::move(apply));
}

void PlotFigure::set_units_per_pt(double units_per_pt) {
    if (units_per_pt == units_per_pt_) return;
    units_per_pt_ = units_per_pt;
    for (const auto& apply : sizers_) apply(units_per_pt_);
}

void PlotFigure::set_size_inches(double width_in, double height_in) {
    width_in_ = width_in;
    height_in_ = height_in;
}

QCPAxisRect* PlotFigure::add_axes() {
    if (axes_) return axes_;
    axes_ = new QCPAxisRect(this, true);
    plotLayout()->addElement(0, 0, axes_);
    axes_->setAutoMargins(QCP::msNone);
    axes_->setBackground(QBrush(Qt::white));
    xAxis = axes_->axis(QCPAxis::atBottom);
    yAxis = axes_->axis(QCPAxis::atLeft);
    xAxis2 = axes_->axis(QCPAxis::atTop);
    yAxis2 = axes_->axis(QCPAxis::atRight);
    for (QCPAxis* a : {xAxis, yAxis, xAxis2, yAxis2}) style_axis(this, a);

    // the top spine closes the box; the right axis is the probit twin of the left one
    xAxis2->setVisible(true);
    xAxis2->setTicks(false);
    xAxis2->setTickLabels(false);
    yAxis2->setVisible(true);
    connect(yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), yAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), xAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    axes_->setRangeDragAxes(xAxis, yAxis);
    axes_->setRangeZoomAxes(xAxis, yAxis);
    set_log_dose(false);

    legend_ = new QCPLegend;
    axes_->insetLayout()->addElement(legend_, Qt::AlignRight | Qt::AlignTop);
    axes_->insetLayout()->setInsetPlacement(0, QCPLayoutInset::ipFree);
    legend_->setLayer(QStringLiteral("legend"));
    legend_->setFont(figure_font(9));
    legend_->setBrush(QBrush(QColor(255, 255, 255, 220)));
    QCPLegend* l = legend_;
    sized([this, l](double u) {
        l->setBorderPen(QPen(QColor(0xcc, 0xcc, 0xcc), 0.8 * u));
        // as high as the largest marker with its edge (the diamond, 7.2 + 1 pt)
        l->setIconSize(units(20), units(9));
        l->setIconTextPadding(units(5));
        l->setRowSpacing(units(1));
        l->setMargins(QMargins(units(5), units(3), units(6), units(3)));
    });
    legend_->setVisible(false);
    legend = legend_;
    return axes_;
}

void PlotFigure::add_to_legend(QCPAbstractPlottable* p) {
    if (!legend_ || legend_->hasItemWithPlottable(p)) return;
    legend_->addItem(new LegendEntry(legend_, p));
}

void PlotFigure::show_dashed_grid() {
    if (!axes_) return;
    dashed_grid(this, xAxis);
    dashed_grid(this, yAxis);
}

void PlotFigure::set_log_dose(bool log) {
    log_dose_ = log;
    if (!xAxis) return;
    if (log) {
        xAxis->setScaleType(QCPAxis::stLogarithmic);
        xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new DoseLogTicker));
    } else {
        xAxis->setScaleType(QCPAxis::stLinear);
        xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new DoseLinearTicker));
    }
}

void PlotFigure::autoscale_dose() {
    if (!axes_) return;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (QCPAbstractPlottable* p : axes_->plottables()) {
        auto* g = qobject_cast<QCPGraph*>(p);
        if (!g) continue;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) {
            const double k = it->key;
            if (!std::isfinite(k) || (log_dose_ && k <= 0)) continue;
            lo = std::min(lo, k);
            hi = std::max(hi, k);
        }
    }
    if (!(lo <= hi)) {
        xAxis->setRange(log_dose_ ? QCPRange(1, 10) : QCPRange(0, 1));
        return;
    }
    if (log_dose_) {
        double a = std::log10(lo), b = std::log10(hi);
        if (a == b) {
            a -= 0.5;
            b += 0.5;
        }
        const double pad = 0.05 * (b - a);
        xAxis->setRange(std::pow(10.0, a - pad), std::pow(10.0, b + pad));
    } else {
        if (lo == hi) {
            const double half = lo != 0 ? std::fabs(lo) * 0.1 : 1.0;
            lo -= half;
            hi += half;
        }
        const double pad = 0.05 * (hi - lo);
        xAxis->setRange(lo - pad, hi + pad);
    }
}

void PlotFigure::remember_home() {
    if (!axes_) return;
    home_x_ = xAxis->range();
    home_y_ = yAxis->range();
    has_home_ = true;
}

void PlotFigure::restore_home() {
    if (!axes_ || !has_home_) return;
    xAxis->setRange(home_x_);
    yAxis->setRange(home_y_);
    replot();
}

void PlotFigure::paint_to(QCPPainter& painter, const QSize& logical, double units_per_pt) {
    const double screen = units_per_pt_;
    set_units_per_pt(units_per_pt);
    // texts are measured for the layout with the fonts of the device they are painted on
    FontsOnDevice fonts(this, painter.device());
    toPainter(&painter, logical.width(), logical.height());
    fonts.restore();
    set_units_per_pt(screen);
    replot();  // the layout of the screen again
}

void PlotFigure::apply_margins() {
    if (!axes_) return;
    const QRect vp = viewport();
    const int w = vp.width(), h = vp.height();
    const FigureMargins& m = PLOT_MARGINS;
    axes_->setMargins(QMargins(static_cast<int>(std::lround(m.left * w)),
                               static_cast<int>(std::lround((1.0 - m.top) * h)),
                               static_cast<int>(std::lround((1.0 - m.right) * w)),
                               static_cast<int>(std::lround(m.bottom * h))));
    if (auto lin = xAxis->ticker().dynamicCast<DoseLinearTicker>()) {
        const int axis_px = static_cast<int>(std::lround((m.right - m.left) * w));
        lin->set_max_ticks(std::clamp(axis_px / 75, 3, 9));
    }
}

void PlotFigure::updateLayout() {
    apply_margins();
    QCustomPlot::updateLayout();
    if (legend_ && legend_->visible()) {
        fit_legend_columns();
        QCustomPlot::updateLayout();
        place_legend();
        QCustomPlot::updateLayout();
    }
}

void PlotFigure::fit_legend_columns() {
    // as many columns as it takes for every entry to fit in the axes' height; the entries
    // run down each column in order
    const int n = legend_->itemCount();
    if (n == 0 || !axes_) return;
    auto set_rows = [this](int rows) {
        if (legend_->wrap() == rows && legend_->fillOrder() == QCPLayoutGrid::foRowsFirst) return;
        legend_->setWrap(rows);
        legend_->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    };
    set_rows(n);
    const QMargins m = legend_->margins();
    const int spacing = legend_->rowSpacing();
    const double room = axes_->rect().height() - 2 * 0.5 * 9 * units_per_pt_ - m.top() - m.bottom();
    const double pitch =
        double(legend_->minimumOuterSizeHint().height() - m.top() - m.bottom() + spacing) / n;
    int rows = n;
    if (pitch > 0 && n * pitch - spacing > room) {
        const int fit = std::max(1, static_cast<int>((room + spacing) / pitch));
        const int columns = (n + fit - 1) / fit;
        rows = (n + columns - 1) / columns;
    }
    set_rows(rows);
}

void PlotFigure::place_legend() {
    const QRect r = axes_->rect();
    const QSize size = legend_->minimumOuterSizeHint();
    const double pad = 0.5 * 9 * units_per_pt_;  // half the legend's font size
    const double w = size.width(), h = size.height();
    const double left = r.left() + pad, right = r.right() - pad - w;
    const double top = r.top() + pad, bottom = r.bottom() - pad - h;
    const double cx = r.left() + (r.width() - w) / 2.0, cy = r.top() + (r.height() - h) / 2.0;
    const std::array<QPointF, 10> corners{
        QPointF(right, top), QPointF(left, top), QPointF(left, bottom), QPointF(right, bottom),
        QPointF(right, cy),  QPointF(left, cy),  QPointF(right, cy),    QPointF(cx, bottom),
        QPointF(cx, top),    QPointF(cx, cy)};
    const std::vector<QPointF> vertices = data_vertices(axes_);
    int best = 0;
    std::size_t best_count = std::numeric_limits<std::size_t>::max();
    for (int i = 0; i < static_cast<int>(corners.size()); ++i) {
        const QRectF box(corners[i], QSizeF(w, h));
        std::size_t count = 0;
        for (const QPointF& v : vertices)
            if (box.contains(v)) ++count;
        if (count < best_count) {
            best_count = count;
            best = i;
        }
    }
    legend_place_ = best;
    const QPointF at = corners[best];
    if (r.width() <= 0 || r.height() <= 0) return;
    axes_->insetLayout()->setInsetRect(
        0, QRectF((at.x() - r.left()) / r.width(), (at.y() - r.top()) / r.height(), w / r.width(),
                  h / r.height()));
}

}  // namespace tovarin
