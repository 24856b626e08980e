// The Plot tab: the controls row, the dose-mortality figure with its navigation toolbar, and
// saving the figure.

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <stdexcept>

#include "app/plot/figure_graph.h"
#include "app/plot/plot_curves.h"
#include "app/plot/plot_figure.h"
#include "app/plot/plot_legend_list.h"
#include "app/plot/plot_save.h"
#include "app/plot/plot_size_spin.h"
#include "app/plot/plot_styles.h"
#include "app/plot/plot_toolbar.h"
#include "app/plot/toxicity_curve.h"
#include "app/shell/handler_progress.h"
#include "app/shell/tovarin_app.h"
#include "app/shell/uncaught_handler.h"
#include "app/tabs/save_failure.h"
#include "app/tabs/wrap_row.h"

namespace tovarin {

namespace {

const QString kAll = QStringLiteral("All");

QComboBox* menu(const QStringList& values, int chars, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->addItems(values);
    c->setEditable(false);
    c->setMinimumContentsLength(chars);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QVector<double> qvec(const std::vector<double>& v) { return QVector<double>(v.begin(), v.end()); }

QFont tick_font(double points) { return figure_font(points); }

// One treatment's points, curve and band on the figure's axes.
// The observed mortalities of `data` as points, named `name` in the legend.
// The legend's entries in order: its plottables, and the same as entries for a legend beside
// the axes.
struct LegendEntries {
    std::vector<QCPAbstractPlottable*> plottables;
    std::vector<SideLegendEntry> entries;
    void add(QCPAbstractPlottable* p, const QString& marker, const QColor& color) {
        plottables.push_back(p);
        entries.push_back({p->name(), color, marker});
    }
};

void draw_points(PlotFigure* f, const QString& name, const ObservedPoints& obs,
                 const DrawStyle& style, const QColor& color, LegendEntries& legend) {
    auto* points = new FigureGraph(f->xAxis, f->yAxis);
    points->setLayer(POINTS_LAYER);
    points->setLineStyle(QCPGraph::lsNone);
    f->sized([points, style, color](double u) {
        points->setScatterStyle(marker_style(style.marker, color, u));
    });
    points->setData(qvec(obs.dose), qvec(obs.mortality));
    points->setName(name);
    legend.add(points, style.marker, color);
}

void draw_treatment(PlotFigure* f, const QString& label, const TreatmentResult& r,
                    const TreatmentCurves& numbers, const DrawStyle& style, const QColor& color,
                    double thinning, LegendEntries& legend) {
    const CurveBand& cb = numbers.band;
    // points after the correction for the controls' mortality say so
    draw_points(
        f,
        label + (r.data_corrected ? QStringLiteral(" (obs, corrected)") : QStringLiteral(" (obs)")),
        numbers.points, style, color, legend);

    auto* curve = new FigureGraph(f->xAxis, f->yAxis);
    curve->set_thinning(thinning);
    curve->setLayer(CURVE_LAYER);
    f->sized([curve, color, thinning](double u) {
        QPen line(color, CURVE_WIDTH_PT * u);
        line.setCapStyle(Qt::RoundCap);
        // a thinned curve turns by a degree or so at a vertex, where a bevel is a round join
        line.setJoinStyle(thinning > 0 ? Qt::BevelJoin : Qt::RoundJoin);
        curve->setPen(line);
    });
    curve->setData(qvec(cb.dose), qvec(cb.fit), true);
    curve->setName(label + QStringLiteral(" (fit)"));
    legend.add(curve, QString(), color);

    QColor fill = color;
    fill.setAlphaF(BAND_ALPHA);
    auto* lower = new FigureGraph(f->xAxis, f->yAxis);
    lower->setLayer(BAND_LAYER);
    lower->setPen(Qt::NoPen);
    lower->setData(qvec(cb.dose), qvec(cb.lower), true);
    lower->setName(label + QStringLiteral(" (band low)"));
    auto* upper = new FigureGraph(f->xAxis, f->yAxis);
    upper->set_thinning(thinning);
    upper->setLayer(BAND_LAYER);
    upper->setPen(Qt::NoPen);
    upper->setBrush(QBrush(fill));
    upper->setChannelFillGraph(lower);
    upper->setData(qvec(cb.dose), qvec(cb.upper), true);
    upper->setName(label + QStringLiteral(" (band high)"));
}

// Automatic colours take a further shape for each round of the ten colours, so that no two
// treatments share both colour and marker.
DrawStyle cycled(DrawStyle style, std::size_t index) {
    if (!style.color && !style.own_marker) style.marker = auto_marker(style.marker, index);
    return style;
}

}  // namespace

int TovarinApp::dpi_var() const { return dpi_combo ? dpi_combo->currentText().toInt() : 600; }
QString TovarinApp::xscale_var() const {
    return xscale_combo ? xscale_combo->currentText() : QStringLiteral("linear");
}
QString TovarinApp::treat_var() const { return treat_combo ? treat_combo->currentText() : kAll; }
QString TovarinApp::color_var() const {
    return color_combo ? color_combo->currentText() : QStringLiteral("auto");
}
QString TovarinApp::marker_var() const {
    return marker_combo ? marker_combo->currentText() : QStringLiteral("o");
}

void TovarinApp::_build_plot_tab() {
    auto* col = new QVBoxLayout(tab_plot);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* row_frame = new QFrame(tab_plot);
    row_frame->setObjectName(QStringLiteral("plot_controls"));
    // the controls go on in a second row where the window is too narrow for one: each stays
    // whole, at its own width
    QSizePolicy wrap(QSizePolicy::Preferred, QSizePolicy::Preferred);
    wrap.setHeightForWidth(true);
    row_frame->setSizePolicy(wrap);
    auto* row = new WrapRow(row_frame);
    auto put = [row](QWidget* w, int left, int right) { row->add_widget(w, left, right); };
    // a label stays on the row of its control
    auto label = [&](const char* text, int left, int right) {
        row->add_widget(new QLabel(QString::fromUtf8(text), row_frame), left, right, true);
    };

    label("Figure width (in):", 4, 4);
    fig_w = new SizeSpin(QStringLiteral("Figure width"), 8.0, 3, 20, row_frame);
    fig_w->setObjectName(QStringLiteral("fig_w"));
    put(fig_w, 0, 0);
    label("height (in):", 4, 4);
    fig_h = new SizeSpin(QStringLiteral("Figure height"), 6.0, 3, 20, row_frame);
    fig_h->setObjectName(QStringLiteral("fig_h"));
    put(fig_h, 0, 0);
    label("DPI:", 4, 4);
    dpi_combo = menu(dpi_menu(), 6, row_frame);
    dpi_combo->setCurrentText(QStringLiteral("600"));
    put(dpi_combo, 0, 0);
    label("X scale:", 16, 4);
    xscale_combo = menu(xscale_menu(), 8, row_frame);
    put(xscale_combo, 0, 0);
    label("Treatment:", 16, 4);
    treat_combo = menu({kAll}, 14, row_frame);
    treat_combo->setObjectName(QStringLiteral("treat_combo"));
    put(treat_combo, 0, 0);
    label("Curve color:", 16, 4);
    color_combo = menu(color_menu(), 10, row_frame);
    put(color_combo, 0, 0);
    label("Marker:", 16, 4);
    marker_combo = menu(marker_menu(), 6, row_frame);
    put(marker_combo, 0, 0);

    auto* render_btn = new QPushButton(QStringLiteral("Render Plot"), row_frame);
    auto* save_btn = new QPushButton(QStringLiteral("Save Plot..."), row_frame);
    auto* plot3d_btn = new QPushButton(QStringLiteral("3D Plot..."), row_frame);
    connect(render_btn, &QPushButton::clicked, this,
            [this] { run_uncaught("render_plot", [this] { render_plot(); }); });
    connect(save_btn, &QPushButton::clicked, this,
            [this] { run_uncaught("save_plot", [this] { save_plot(); }); });
    connect(plot3d_btn, &QPushButton::clicked, this,
            [this] { run_uncaught("open_3d_plot", [this] { open_3d_plot(); }); });
    put(render_btn, 8, 8);
    put(save_btn, 8, 8);
    put(plot3d_btn, 8, 8);

    auto* row_box = new QVBoxLayout;
    row_box->setContentsMargins(10, 8, 10, 8);
    row_box->addWidget(row_frame);
    col->addLayout(row_box);
    col->addWidget(_build_xaxis_box(tab_plot));

    auto* frame = new QFrame(tab_plot);
    frame->setObjectName(QStringLiteral("plot_canvas_frame"));
    auto* frame_col = new QVBoxLayout(frame);
    frame_col->setContentsMargins(0, 0, 0, 0);
    frame_col->setSpacing(0);
    // the canvas, and beside it the legend of a plot whose entries do not fit its axes
    auto* canvas_row = new QHBoxLayout;
    canvas_row->setContentsMargins(0, 0, 0, 0);
    canvas_row->setSpacing(6);
    legend_list = new LegendList(frame);
    canvas_row->addWidget(legend_list);
    frame_col->addLayout(canvas_row, 1);
    plot_canvas_frame = frame;
    auto* frame_box = new QVBoxLayout;
    frame_box->setContentsMargins(10, 6, 10, 6);
    frame_box->addWidget(frame);
    col->addLayout(frame_box, 1);

    fig = nullptr;
    canvas = nullptr;
    toolbar = nullptr;
    _reset_canvas();
}

void TovarinApp::_reset_canvas() {
    QLayout* lay = plot_canvas_frame ? plot_canvas_frame->layout() : nullptr;
    if (toolbar) {
        try {
            if (lay) lay->removeWidget(toolbar);
            delete toolbar;
        } catch (...) {
            // a toolbar that cannot be taken down is left to its frame
        }
        toolbar = nullptr;
    }
    if (canvas) {
        try {
            if (lay) lay->removeWidget(canvas);
            delete canvas;
        } catch (...) {
            // as above
        }
        canvas = nullptr;
        fig = nullptr;
        ax_left = nullptr;
        ax_right = nullptr;
    }

    // a size that is no number stops here, with the plot area left empty
    const double w = fig_w->value();
    const double h = fig_h->value();
    auto* f = new PlotFigure(w, h, plot_canvas_frame);
    f->setObjectName(QStringLiteral("plot_canvas"));
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* row =
        lay && lay->count() > 0 ? qobject_cast<QBoxLayout*>(lay->itemAt(0)->layout()) : nullptr;
    if (row) row->insertWidget(0, f, 1);
    if (legend_list) legend_list->show_entries({}, 0);
    fig = f;
    canvas = f;
    toolbar = new PlotToolbar(f, plot_canvas_frame);
    if (lay) {
        lay->addWidget(toolbar);
        // the canvas takes its place in the frame now, so that the render draws it once,
        // at its size
        if (plot_canvas_frame->isVisible()) {
            f->show();
            toolbar->show();
        }
        lay->activate();
    }
    toolbar->update_view();
    // an empty figure is drawn when it takes its size (PlotFigure::resizeEvent)
}

void TovarinApp::render_plot() {
    // a run of line-free estimates only has points to draw
    if (results.empty() && session.failures.empty()) {
        dialogs().warning(QStringLiteral("Run the analysis first."));
        return;
    }
    const QString sel = treat_var();
    const QString chosen_color = color_var();
    const QString chosen_marker = marker_var();
    if (sel != kAll) {
        // both entries, always: the menus as they read now
        PlotStyle& stored = style_map[sel.toStdString()];
        stored.color = chosen_color;
        stored.marker = chosen_marker;
    }

    if (toxicity_curve_chosen()) return render_toxicity_curve();
    // the busy cursor from here until the figure is drawn, and the progress dialog past a second
    HandlerProgress progress(this, QStringLiteral("Drawing the plot…"));
    _reset_canvas();
    ax_left = fig->add_axes();
    ax_right = fig->yAxis2;
    const bool log = xscale_var() == QStringLiteral("log10");
    fig->set_log_dose(log);

    // every treatment in label order; one that could not be fitted has its points alone
    std::size_t index = 0;
    LegendEntries legend;
    auto failure = session.failures.begin();
    auto draw_failures_before = [&](const std::string* label) {
        for (; failure != session.failures.end() && (!label || failure->first < *label);
             ++failure, ++index) {
            const DrawStyle style = cycled(
                pick_style(sel, chosen_color, chosen_marker, style_map, failure->first), index);
            draw_points(
                fig, QString::fromStdString(failure->first) + QStringLiteral(" (obs, not fitted)"),
                observed_points(failure->second.data), style,
                style.color.value_or(auto_color(index)), legend);
        }
    };
    const double thinning = results.size() > FULL_DETAIL_TREATMENTS ? THINNED_PX : 0.0;
    const std::size_t steps = 2 * (results.size() + session.failures.size());
    std::vector<const TreatmentResult*> fitted;
    fitted.reserve(results.size());
    for (const auto& entry : results) fitted.push_back(&entry.second);
    const std::vector<TreatmentCurves> numbers = treatment_curves(fitted, log);
    std::size_t at = 0;
    for (const auto& [label, r] : results) {
        draw_failures_before(&label);
        const DrawStyle style =
            cycled(pick_style(sel, chosen_color, chosen_marker, style_map, label), index);
        draw_treatment(fig, QString::fromStdString(label), r, numbers[at++], style,
                       style.color.value_or(auto_color(index)), thinning, legend);
        ++index;
        if (index % 64 == 0) progress.report(index, steps);
    }
    draw_failures_before(nullptr);

    // a legend too long for the axes stands beside them, never over the data
    const int treatments = static_cast<int>(results.size() + session.failures.size());
    if (!legend.plottables.empty() &&
        !fig->legend_fits(legend.plottables.front(), static_cast<int>(legend.plottables.size()))) {
        fig->set_side_legend(legend.entries, treatments);
        legend_list->show_entries(std::move(legend.entries), treatments);
        plot_canvas_frame->layout()->activate();
    } else {
        for (QCPAbstractPlottable* p : legend.plottables) fig->add_to_legend(p);
    }

    fig->xAxis->setLabel(dose_axis_title(time_run ? &*time_run : nullptr, log, session.study));
    fig->autoscale_dose();
    _apply_axes_styles();
    fig->plot_legend()->setVisible(fig->side_legend().empty());

    fig->set_size_inches(fig_w->value(), fig_h->value());
    toolbar->update_view();
    // drawn now, under the busy cursor; the paint that follows shows what is drawn
    fig->set_draw_progress([&progress, steps](int drawn, int graphs) {
        progress.report(steps / 2 + (steps / 2) * drawn / std::max(1, graphs), steps);
    });
    fig->replot();
    fig->set_draw_progress({});
}

void TovarinApp::_apply_axes_styles() {
    if (!ax_left || !ax_right || !fig) return;
    QCPAxis* left = ax_left->axis(QCPAxis::atLeft);
    left->setLabel(QStringLiteral("Mortality (%)"));
    left->setRange(2, 98);
    std::vector<std::pair<double, QString>> mortality;
    for (double v : mortality_ticks()) mortality.emplace_back(v, QString::number(v));
    fig->set_value_ticks(left, std::move(mortality));
    left->setSubTicks(false);
    fig->show_dashed_grid();

    ax_right->setVisible(true);
    ax_right->setRange(left->range());
    std::vector<std::pair<double, QString>> probit;
    // the link axis of the held run
    const Link link = session.method.link;
    const std::vector<double> at = probit_tick_positions(link);
    const std::vector<double>& z = probit_tick_values(link);
    for (std::size_t i = 0; i < at.size(); ++i) probit.emplace_back(at[i], QString::number(z[i]));
    fig->set_value_ticks(ax_right, std::move(probit));
    ax_right->setSubTicks(false);
    ax_right->setTicks(true);
    ax_right->setTickLabels(true);
    QCPAxis* right = ax_right;
    PlotFigure* f = fig;
    fig->sized([right, f](double u) {
        right->setTickLength(0, f->units(5.0));
        right->setTickPen(QPen(QColor(0, 0, 0), 1.2 * u));
        right->setTickLabelPadding(f->units(10.0));
        right->setBasePen(QPen(QColor(0, 0, 0), 0.8 * u));
    });
    ax_right->setTickLabelFont(tick_font(10));
    ax_right->setTickLabelColor(QColor(QStringLiteral("#111")));
    ax_right->setLabel(QString::fromUtf8(link.scale_label()));
}

void TovarinApp::save_plot() {
    dialogs().suggest_name(
        suggested_file_name(QString::fromStdString(run_input_name), "plot", ".png"));
    const std::optional<QString> path =
        dialogs().save_file(QStringLiteral(".png"), figure_filters());
    if (!path) return;
    if (refuse_overwriting_input(dialogs(), *path, input_files())) return;
    run_save(dialogs(), *path, [&] {
        const double w = fig_w->value();
        const double h = fig_h->value();
        if (!fig) throw std::runtime_error("There is no figure to save.");
        fig->set_size_inches(w, h);
        PlotFigure* f = fig;
        save_figure(
            *path, w, h, dpi_var(),
            [f](QCPPainter& painter, const QSize& logical) {
                f->paint_to(painter, logical, FIGURE_SAVE_DPI / 72.0);
            },
            FIGURE_SAVE_DPI);
    });
}

}  // namespace tovarin
