#pragma once
// Writing a figure to a file: PNG, JPEG or TIFF images of exactly (w * dpi) x (h * dpi)
// pixels, or a PDF page or SVG drawing of w x h inches, the format picked by the file name's
// extension.

#include <QList>
#include <QSize>
#include <QString>
#include <functional>

#include "app/plot/plot_styles.h"
#include "app/shell/dialogs.h"

class QCPPainter;

namespace tovarin {

// File-type filters of the two figure-saving dialogs.
const QList<FileFilter>& figure_filters();

enum class FigureFormat { Png, Jpeg, Tiff, Pdf, Svg };
// The format of a file name's extension (none: PNG). Throws std::invalid_argument for an
// extension that is none of png, jpg, jpeg, tif, tiff, pdf, svg.
FigureFormat figure_format(const QString& path);

// Paints a figure laid out on a canvas of `logical` size (layout units per inch as passed to
// save_figure, fonts in points).
using FigurePainter = std::function<void(QCPPainter& painter, const QSize& logical)>;

// SVG is written by Qt SVG where the build has it, else by the program's own writer; true
// makes the own writer write it everywhere (for tests comparing the two).
void use_own_svg_writer(bool on);

// Pixel size of a saved image: w * dpi by h * dpi, rounded to whole pixels.
QSize image_pixels(double width_in, double height_in, int dpi);

// Writes the figure to `path`. The file appears only when it is complete. Throws
// std::runtime_error (a sentence for the user) when it cannot be made or written.
void save_figure(const QString& path, double width_in, double height_in, int dpi,
                 const FigurePainter& paint, double layout_dpi = LAYOUT_DPI);

}  // namespace tovarin
