#pragma once
// Colours and markers of the plotted treatments: the menus, the automatic colour sequence,
// and which colour and marker a treatment gets in a render.

#include <qcustomplot.h>

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>

#include "app/shell/tovarin_app.h"

namespace tovarin {

// Menu values, in menu order.
const QStringList& color_menu();   // "auto", "blue", ...
const QStringList& marker_menu();  // "o", "s", "^", "D", "x", "+"
const QStringList& dpi_menu();     // "300", "600"
const QStringList& xscale_menu();  // "linear", "log10"

// The colour of a menu name (CSS keyword colours); nothing for "auto" or an unknown name.
std::optional<QColor> named_color(const QString& name);

// Automatic colour of the treatment at `index` in `results` order: the ten-colour cycle, its
// hues turned a little further for each round of MARKER_CYCLE_ROUND treatments, so that no two
// treatments with automatic colours and markers look alike.
QColor auto_color(std::size_t index);

// Every shape a treatment's points may take: the marker menu's six, then "v" (triangle down),
// "*" (star) and the crosses in a square ("cs", "ps") or a circle ("cc", "pc").
const QStringList& marker_cycle();
// Treatments per round of automatic colours and markers: each colour with each shape.
inline constexpr std::size_t MARKER_CYCLE_ROUND = 120;
// The marker of the treatment at `index` when its colour is automatic and no marker of its
// own is stored: `first` for the first round of the ten colours, then for each further round
// the next shape of the cycle after it.
QString auto_marker(const QString& first, std::size_t index);

// Colour (nothing = automatic) and marker code of one treatment in a render.
struct DrawStyle {
    std::optional<QColor> color;
    QString marker = QStringLiteral("o");
    bool own_marker = false;  // stored for this treatment
};

// With `selection` "All" the menus' colour and marker apply to every treatment; otherwise the
// stored record of `label` decides (no record, no colour or "auto": automatic; no marker: "o").
DrawStyle pick_style(const QString& selection, const QString& chosen_color,
                     const QString& chosen_marker, const std::map<std::string, PlotStyle>& styles,
                     const std::string& label);

// The stored colour of `label` for the 3D view: nothing when there is none or it is "auto".
std::optional<QColor> stored_color(const std::map<std::string, PlotStyle>& styles,
                                   const std::string& label);

// Library shape of a marker code: "o" circle, "s" square, "^" triangle up, "D" diamond,
// "x" diagonal cross, "+" upright cross, and the further shapes of marker_cycle(); an unknown
// code gives a circle.
QCPScatterStyle::ScatterShape marker_shape(const QString& code);
// The drawn marker: filled shapes in the colour, crosses as lines of it; 6 points wide at
// `units_per_pt` layout units per point.
QCPScatterStyle marker_style(const QString& code, const QColor& color,
                             double units_per_pt = 96.0 / 72.0);

// Text of the figures: the first of DejaVu Sans, Segoe UI, Arial, Helvetica at `points`, set
// letter by letter (no ligatures), so that text copied from a saved PDF reads as written.
QFont figure_font(double points);

// Line width of the fitted curves, in points.
inline constexpr double CURVE_WIDTH_PT = 2.4;
// Opacity of the 95% bands.
inline constexpr double BAND_ALPHA = 0.18;
// Screen pixels per point: the figures are laid out at 96 pixels per inch.
inline constexpr double PX_PER_PT = 96.0 / 72.0;
inline constexpr double LAYOUT_DPI = 96.0;
// Layout units per inch of a saved dose-mortality figure: two per point, so that its fonts
// (10 and 9 pt) and lengths in points are whole units and come out at their exact sizes.
inline constexpr double FIGURE_SAVE_DPI = 144.0;

}  // namespace tovarin
