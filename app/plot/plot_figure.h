#pragma once
// The dose-mortality figure: one plotting-library canvas with a size in inches, axes placed at
// fixed fractions of the figure, data layers in drawing order and a legend that goes where
// it covers the fewest data points.

#include <qcustomplot.h>

#include <QSize>
#include <functional>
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

class PlotFigure : public QCustomPlot {
    Q_OBJECT
  public:
    // An empty figure (no axes) of `width_in` x `height_in` inches.
    PlotFigure(double width_in, double height_in, QWidget* parent = nullptr);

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

    // Dashed grid lines at the major and minor ticks of the dose and the left axis.
    void show_dashed_grid();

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

    // Index of the last legend place chosen, in the order upper right, upper left, lower left,
    // lower right, right, center left, center right, lower center, upper center, center.
    int legend_place() const { return legend_place_; }

  protected:
    void updateLayout() override;

  private:
    void apply_margins();
    void fit_legend_columns();
    void place_legend();

    double width_in_, height_in_;
    double units_per_pt_;
    std::vector<std::function<void(double)>> sizers_;
    QCPAxisRect* axes_ = nullptr;
    QCPLegend* legend_ = nullptr;
    bool log_dose_ = false;
    bool has_home_ = false;
    QCPRange home_x_, home_y_;
    int legend_place_ = 0;
};

}  // namespace tovarin
