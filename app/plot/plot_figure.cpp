#include "app/plot/plot_figure.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/plot/plot_styles.h"
#include "app/plot/plot_tickers.h"
#include "app/plot/plot_ticks.h"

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
    // the library queues a replot of the new canvas; it is drawn when it takes its size or a
    // render draws it, once
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    mReplotQueued = false;
}

PlotFigure::~PlotFigure() {
    // the legend's entries go at once: one by one, each removal lays the rest out again
    if (legend_) legend_->clear();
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
    if (!legend_ || !in_legend_.insert(p).second) return;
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
    // the legend stands where it stands on screen
    keep_legend_place_ = true;
    saving_ = true;
    side_reserved_ = side_entries_.empty() ? 0 : side_legend_width(painter, logical);
    toPainter(&painter, logical.width(), logical.height());
    if (side_reserved_ > 0) paint_side_legend(painter, logical, logical.width() - side_reserved_);
    side_reserved_ = 0;
    keep_legend_place_ = false;
    saving_ = false;
    fonts.restore();
    set_units_per_pt(screen);
    replot();  // the layout of the screen again
}

bool PlotFigure::legend_fits(QCPAbstractPlottable* sample, int entries) {
    if (!legend_ || !axes_ || !sample || entries <= 0) return true;
    // one entry measured as the legend lays it out, the axes' height as the margins give it
    auto* probe = new LegendEntry(legend_, sample);
    legend_->addItem(probe);
    const int one = legend_->minimumOuterSizeHint().height();
    legend_->removeItem(probe);
    const QMargins m = legend_->margins();
    const int spacing = legend_->rowSpacing();
    // a canvas not yet on screen is taken at its size in inches
    const int h =
        isVisible() ? viewport().height() : static_cast<int>(std::lround(height_in_ * LAYOUT_DPI));
    const int axes_h = h - static_cast<int>(std::lround((1.0 - PLOT_MARGINS.top) * h)) -
                       static_cast<int>(std::lround(PLOT_MARGINS.bottom * h));
    const double room = axes_h - 2 * 0.5 * 9 * units_per_pt_ - m.top() - m.bottom();
    const double pitch = one - m.top() - m.bottom() + spacing;
    return entries * pitch - spacing <= room;
}

void PlotFigure::set_side_legend(std::vector<SideLegendEntry> entries, int treatments) {
    side_entries_ = std::move(entries);
    side_treatments_ = treatments;
}

namespace {

QString treatments_line(int n) {
    return n == 1 ? QStringLiteral("1 treatment") : QStringLiteral("%L1 treatments").arg(n);
}

}  // namespace

int PlotFigure::side_legend_width(QCPPainter& painter, const QSize& logical) const {
    const QFontMetricsF fm(QFont(figure_font(9), painter.device()));
    double text = fm.horizontalAdvance(treatments_line(side_treatments_));
    for (const SideLegendEntry& e : side_entries_)
        text = std::max(text, fm.horizontalAdvance(e.text));
    text = std::max(text, fm.horizontalAdvance(QStringLiteral("… and 0,000,000 more")));
    const double width = units(6) + units(20) + units(5) + text + units(6) + units(8);
    // at most two fifths of the figure: a longer label is cut
    return static_cast<int>(std::ceil(std::min(width, 0.4 * logical.width())));
}

void PlotFigure::paint_side_legend(QCPPainter& painter, const QSize& logical, int left) {
    const QFont font(figure_font(9), painter.device());
    const QFontMetricsF fm(font);
    const double u = units_per_pt_;
    const double top = std::round((1.0 - PLOT_MARGINS.top) * logical.height());
    const double bottom = std::round((1.0 - PLOT_MARGINS.bottom) * logical.height());
    const double pitch = std::max(fm.height(), 9.0 * u) + units(1);
    const QRectF box(left + units(8), top, logical.width() - left - units(8) - units(2),
                     bottom - top);
    painter.save();
    painter.setAntialiasing(true);
    painter.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 0.8 * u));
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.drawRect(box);
    painter.setFont(font);
    const double text_left = box.left() + units(6) + units(20) + units(5);
    const double text_width = box.right() - units(6) - text_left;
    double y = box.top() + units(3);
    auto text_row = [&](const QString& text, double x, double width) {
        painter.setPen(QColor(0, 0, 0));
        painter.drawText(QRectF(x, y, width, pitch), Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(text, Qt::ElideMiddle, width));
    };
    text_row(treatments_line(side_treatments_), box.left() + units(6), box.width() - units(12));
    y += pitch;
    const int room = std::max(0, static_cast<int>((box.bottom() - units(3) - y) / pitch));
    const int total = static_cast<int>(side_entries_.size());
    const int shown = total <= room ? total : std::max(0, room - 1);
    for (int i = 0; i < shown; ++i) {
        const SideLegendEntry& e = side_entries_[static_cast<std::size_t>(i)];
        paint_legend_sample(painter, e, QPointF(box.left() + units(6) + units(10), y + pitch / 2),
                            units(20), u);
        text_row(e.text, text_left, text_width);
        y += pitch;
    }
    if (shown < total)
        text_row(QStringLiteral("… and %L1 more").arg(total - shown), text_left, text_width);
    painter.restore();
}

void paint_legend_sample(QCPPainter& painter, const SideLegendEntry& entry, const QPointF& centre,
                         double width, double units_per_pt) {
    painter.save();
    if (entry.marker.isEmpty()) {
        QPen line(entry.color, CURVE_WIDTH_PT * units_per_pt);
        line.setCapStyle(Qt::RoundCap);
        painter.setPen(line);
        painter.drawLine(QPointF(centre.x() - width / 2, centre.y()),
                         QPointF(centre.x() + width / 2, centre.y()));
    } else {
        const QCPScatterStyle style = marker_style(entry.marker, entry.color, units_per_pt);
        style.applyTo(&painter, QPen(entry.color));
        style.drawShape(&painter, centre);
    }
    painter.restore();
}

void PlotFigure::apply_margins() {
    if (!axes_) return;
    const QRect vp = viewport();
    const int w = vp.width(), h = vp.height();
    const FigureMargins& m = PLOT_MARGINS;
    // a saved figure's side legend takes its width from the axes, right of the probit axis
    axes_->setMargins(QMargins(static_cast<int>(std::lround(m.left * w)),
                               static_cast<int>(std::lround((1.0 - m.top) * h)),
                               static_cast<int>(std::lround((1.0 - m.right) * w)) + side_reserved_,
                               static_cast<int>(std::lround(m.bottom * h))));
    const int axes_w = w - static_cast<int>(std::lround(m.left * w)) -
                       static_cast<int>(std::lround((1.0 - m.right) * w)) - side_reserved_;
    const int axes_h = h - static_cast<int>(std::lround((1.0 - m.top) * h)) -
                       static_cast<int>(std::lround(m.bottom * h));
    if (auto lin = xAxis->ticker().dynamicCast<DoseLinearTicker>()) {
        const int axis_px = static_cast<int>(std::lround((m.right - m.left) * w)) - side_reserved_;
        lin->set_max_ticks(std::clamp(axis_px / 75, 3, 9));
    }
    // a canvas not yet on screen has no size of its own to space its texts for
    if (saving_ || isVisible()) {
        space_tick_texts(axes_w, axes_h);
        return;
    }
    for (auto& [axis, ticks] : value_ticks_) {
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        for (const auto& [v, text] : ticks) ticker->addTick(v, text);
        axis->setTicker(ticker);
    }
}

void PlotFigure::set_value_ticks(QCPAxis* axis, std::vector<std::pair<double, QString>> ticks) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (const auto& [v, text] : ticks) ticker->addTick(v, text);
    axis->setTicker(ticker);
    for (auto& entry : value_ticks_)
        if (entry.first == axis) {
            entry.second = std::move(ticks);
            return;
        }
    value_ticks_.emplace_back(axis, std::move(ticks));
}

void PlotFigure::space_tick_texts(int axes_width, int axes_height) {
    // texts closer than their digits' height and a fifth of an em (0.95 em) touch
    for (auto& [axis, ticks] : value_ticks_) {
        const double need = 0.95 * axis->tickLabelFont().pointSizeF() * units_per_pt_;
        const double span = axis->range().size();
        if (!(span > 0) || ticks.empty()) continue;
        const double per_value = axes_height / span;
        double lo = ticks.front().first, hi = lo;
        for (const auto& t : ticks) {
            lo = std::min(lo, t.first);
            hi = std::max(hi, t.first);
        }
        std::vector<std::size_t> order(ticks.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto rank = [&](std::size_t i) {
            const double v = ticks[i].first;
            if (std::fmod(v, 10.0) == 0) return 0;
            return v == lo || v == hi ? 1 : 2;
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
        std::vector<double> kept;
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        for (std::size_t i : order) {
            const double at = ticks[i].first * per_value;
            const bool room = std::all_of(kept.begin(), kept.end(),
                                          [&](double k) { return std::fabs(k - at) >= need; });
            if (room) kept.push_back(at);
            ticker->addTick(ticks[i].first, room ? ticks[i].second : QString());
        }
        axis->setTicker(ticker);
    }

    // as many dose ticks as leave half an em between their texts
    auto lin = xAxis ? xAxis->ticker().dynamicCast<DoseLinearTicker>() : nullptr;
    if (!lin) return;
    // measured in layout units, whatever the resolution of the font's device
    QFont font = xAxis->tickLabelFont();
    const double em = font.pointSizeF() * units_per_pt_;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(em))));
    const QFontMetricsF fm(font);
    const QCPRange range = xAxis->range();
    if (!(range.size() > 0) || axes_width <= 0) return;
    for (int n = lin->max_ticks(); n > 2; --n) {
        const double step = nice_step(range.lower, range.upper, n);
        double widest = 0;
        for (double v : nice_ticks(range.lower, range.upper, n))
            widest = std::max(widest, fm.horizontalAdvance(linear_tick_text(v, step)));
        if (step / range.size() * axes_width >= widest + 0.5 * em) {
            lin->set_max_ticks(n);
            return;
        }
        lin->set_max_ticks(n - 1);
    }
}

void PlotFigure::resizeEvent(QResizeEvent*) {
    setViewport(rect());
    if (resize_queued_) return;
    resize_queued_ = true;
    QTimer::singleShot(0, this, [this] {
        resize_queued_ = false;
        // a render may have drawn the figure at this size in the meantime
        if (viewport().size() != drawn_size_) replot();
    });
}

void PlotFigure::set_draw_progress(std::function<void(int, int)> progress) {
    draw_progress_ = std::move(progress);
}

void PlotFigure::graph_drawn() {
    ++drawn_graphs_;
    if (draw_progress_ && drawn_graphs_ % 64 == 0) draw_progress_(drawn_graphs_, graphCount());
}

void PlotFigure::updateLayout() {
    // every replot lays the figure out first, then draws its graphs
    drawn_graphs_ = 0;
    drawn_size_ = viewport().size();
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
    const std::vector<QPointF> vertices =
        keep_legend_place_ ? std::vector<QPointF>() : data_vertices(axes_);
    int best = 0;
    std::size_t best_count = std::numeric_limits<std::size_t>::max();
    for (int i = 0; i < static_cast<int>(corners.size()) && !keep_legend_place_; ++i) {
        const QRectF box(corners[i], QSizeF(w, h));
        std::size_t count = 0;
        for (const QPointF& v : vertices)
            if (box.contains(v)) ++count;
        if (count < best_count) {
            best_count = count;
            best = i;
        }
    }
    if (keep_legend_place_) best = legend_place_;
    legend_place_ = best;
    const QPointF at = corners[best];
    if (r.width() <= 0 || r.height() <= 0) return;
    axes_->insetLayout()->setInsetRect(
        0, QRectF((at.x() - r.left()) / r.width(), (at.y() - r.top()) / r.height(), w / r.width(),
                  h / r.height()));
}

}  // namespace tovarin
