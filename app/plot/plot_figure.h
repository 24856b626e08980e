#pragma once
// The dose-mortality figure: one plotting-library canvas with a size in inches, axes placed at
// fixed fractions of the figure, data layers in drawing order and a legend that goes where
// it covers the fewest data points.

#include <qcustomplot.h>

#include <QColor>
#include <QSize>
#include <QString>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tovarin {

// Axes position as fractions of the figure, from its left and bottom edges.
struct FigureMargins {
    double left, right, bottom, top;
};
inline constexpr FigureMargins PLOT_MARGINS{0.1, 0.9, 0.12, 0.96};

// Layers of the data, lowest first: bands, fitted curves, observed points.
inline constexpr const char* BAND_LAYER = "band";
inline constexpr const char* CURVE_LAYER = "curve";
inline constexpr const char* POINTS_LAYER = "points";

// One entry of a legend that stands beside the axes: a treatment's points (its marker) or its
// fitted curve (a line), in its colour.
struct SideLegendEntry {
    QString text;
    QColor color;
    QString marker;  // empty: the entry of a curve
};

// The figure's own way of drawing a legend entry's sample: a marker or a short curve, `size`
// layout units wide and high around `centre`.
void paint_legend_sample(QCPPainter& painter, const SideLegendEntry& entry, const QPointF& centre,
                         double width, double units_per_pt);

class PlotFigure : public QCustomPlot {
    Q_OBJECT
  public:
    // An empty figure (no axes) of `width_in` x `height_in` inches.
    PlotFigure(double width_in, double height_in, QWidget* parent = nullptr);
    ~PlotFigure() override;

    // Lengths given in points become whole layout units at this scale: 96/72 on screen; saving
    // lays the figure out at 2 units per point, where every point size used here is whole.
    double units_per_pt() const { return units_per_pt_; }
    // Layout units of a length in points at the current scale.
    int units(double points) const;
    // Runs `apply` with the current scale now and again at every change of scale; sizes in
    // points are set through it.
    void sized(std::function<void(double units_per_pt)> apply);
    void set_units_per_pt(double units_per_pt);

    double width_in() const { return width_in_; }
    double height_in() const { return height_in_; }
    void set_size_inches(double width_in, double height_in);

    // Creates the one axes of the figure: dose axis at the bottom, mortality on the left, a
    // twin axis on the right that follows the left one, a plain top spine, and the legend.
    QCPAxisRect* add_axes();
    QCPAxisRect* axes() const { return axes_; }
    QCPLegend* plot_legend() const { return legend_; }
    // Lists `p` in the legend; its entry is never cut at its own edges (see LegendEntry).
    void add_to_legend(QCPAbstractPlottable* p);
    bool has_axes() const { return axes_ != nullptr; }
    // Whether `entries` legend entries like the first one of `sample` stand in one column
    // inside the axes at the current size, as the legend of a few treatments does.
    bool legend_fits(QCPAbstractPlottable* sample, int entries);
    // The entries of a legend too long for the axes: on screen they are listed beside the
    // figure (by the Plot tab); a saved figure sets them beside its axes, as many as fit, under
    // a line that says how many treatments the figure holds.
    void set_side_legend(std::vector<SideLegendEntry> entries, int treatments);
    const std::vector<SideLegendEntry>& side_legend() const { return side_entries_; }
    int side_legend_treatments() const { return side_treatments_; }

    // Dashed grid lines at the major and minor ticks of the dose and the left axis.
    void show_dashed_grid();

    // Ticks of `axis` (the left or right one) at fixed values with their texts. Where the axes
    // are too short for every text, a text that would touch a neighbour's is left out, its
    // tick kept: the multiples of ten are kept first, then the range's ends, then the others.
    void set_value_ticks(QCPAxis* axis, std::vector<std::pair<double, QString>> ticks);

    // Dose axis scale; the ticks follow it.
    void set_log_dose(bool log);
    bool log_dose() const { return log_dose_; }
    // Fits the dose axis to the drawn data with 5% space at both ends (in the axis' scale).
    void autoscale_dose();

    // The view that "Home" brings back: the ranges at the moment of the call.
    void remember_home();
    void restore_home();

    // Paints the whole figure laid out at `logical` size and `units_per_pt` (for saving), then
    // lays it out again for the screen.
    void paint_to(QCPPainter& painter, const QSize& logical, double units_per_pt);

    // Called while a replot draws its graphs, every few dozen graphs, with how many of the
    // figure's graphs are drawn; nothing stops the drawing.
    void set_draw_progress(std::function<void(int drawn, int graphs)> progress);
    void graph_drawn();

    // Index of the last legend place chosen, in the order upper right, upper left, lower left,
    // lower right, right, center left, center right, lower center, upper center, center.
    int legend_place() const { return legend_place_; }

  protected:
    void updateLayout() override;
    // A new size is drawn in one queued replot: the resizes of a figure being laid out into
    // its frame and the replot that a render asks for draw the data once.
    void resizeEvent(QResizeEvent* event) override;

  private:
    void apply_margins();
    // The texts of the value axes and the dose axis' tick count for the current axes size.
    void space_tick_texts(int axes_width, int axes_height);
    // Paints the side legend in the figure's right part, from `left` on (saving only).
    void paint_side_legend(QCPPainter& painter, const QSize& logical, int left);
    // Layout units of the side legend's width at the current scale for a figure of `logical`.
    int side_legend_width(QCPPainter& painter, const QSize& logical) const;
    void fit_legend_columns();
    void place_legend();

    double width_in_, height_in_;
    double units_per_pt_;
    std::vector<std::function<void(double)>> sizers_;
    QCPAxisRect* axes_ = nullptr;
    QCPLegend* legend_ = nullptr;
    std::unordered_set<const QCPAbstractPlottable*> in_legend_;
    bool log_dose_ = false;
    bool has_home_ = false;
    QCPRange home_x_, home_y_;
    int legend_place_ = 0;
    bool keep_legend_place_ = false;  // a save keeps the place chosen on screen
    bool saving_ = false;
    std::vector<std::pair<QCPAxis*, std::vector<std::pair<double, QString>>>> value_ticks_;
    std::vector<SideLegendEntry> side_entries_;
    int side_treatments_ = 0;
    int side_reserved_ = 0;  // layout units at the right kept for the side legend while saving
    std::function<void(int, int)> draw_progress_;
    int drawn_graphs_ = 0;
    QSize drawn_size_;
    bool resize_queued_ = false;
};

}  // namespace tovarin
