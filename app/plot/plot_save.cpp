#include "app/plot/plot_save.h"

#include <qcustomplot.h>

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#if TOVARIN_HAVE_SVG
#include <QSvgGenerator>
#endif
#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/plot/plot_styles.h"
#include "app/plot/svg_device.h"
#include "app/shell/image_file.h"
#include "app/shell/off_loop.h"
#include "common/app_constants.h"

namespace tovarin {

namespace {

// QImage keeps one buffer under 2 GiB; stay well below it.
constexpr double kMaxImageBytes = 1.5 * 1024.0 * 1024.0 * 1024.0;

// JPEG at quality 95; TIFF compressed losslessly with LZW (the TIFF writer's compression 1).
constexpr int JPEG_QUALITY = 95;
constexpr int TIFF_LZW = 1;

int dots_per_meter(double dpi) { return static_cast<int>(std::lround(dpi / 0.0254)); }

std::runtime_error write_error(const QString& path, const QString& why) {
    return std::runtime_error(
        QStringLiteral("Could not write %1: %2").arg(path, why).toStdString());
}

const char* image_format_name(FigureFormat f) {
    switch (f) {
        case FigureFormat::Jpeg:
            return "jpeg";
        case FigureFormat::Tiff:
            return "tiff";
        default:
            return "png";
    }
}

void check_size(double width_in, double height_in) {
    if (!(std::isfinite(width_in) && width_in > 0 && std::isfinite(height_in) && height_in > 0))
        throw std::invalid_argument("The figure size must be a positive number of inches.");
}

QSize logical_size(double width_in, double height_in, double layout_dpi) {
    return QSize(std::max(1L, std::lround(width_in * layout_dpi)),
                 std::max(1L, std::lround(height_in * layout_dpi)));
}

void write_pdf(QSaveFile& file, double width_in, double height_in, const FigurePainter& paint,
               double layout_dpi) {
    QPdfWriter pdf(&file);
    pdf.setResolution(static_cast<int>(layout_dpi));
    pdf.setCreator(QString::fromUtf8(APP_TITLE));
    const QPageSize page(QSizeF(width_in, height_in), QPageSize::Inch, QString(),
                         QPageSize::ExactMatch);
    pdf.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    const QSize logical = logical_size(width_in, height_in, layout_dpi);
    QCPPainter painter;
    if (!painter.begin(&pdf)) throw write_error(file.fileName(), QStringLiteral("no PDF page"));
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.setWindow(QRect(QPoint(0, 0), logical));
    paint(painter, logical);
    painter.end();
}

#if TOVARIN_HAVE_SVG
// Vector graphics whose texts stay text: the page is w x h inches (its width and height in mm)
// over a view box in layout units.
void write_svg(QSaveFile& file, double width_in, double height_in, const FigurePainter& paint,
               double layout_dpi) {
    const QSize logical = logical_size(width_in, height_in, layout_dpi);
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setResolution(static_cast<int>(layout_dpi));
    svg.setSize(logical);
    svg.setViewBox(QRect(QPoint(0, 0), logical));
    svg.setTitle(QString::fromUtf8(APP_TITLE));
    QCPPainter painter;
    if (!painter.begin(&svg)) throw write_error(file.fileName(), QStringLiteral("no SVG page"));
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    paint(painter, logical);
    painter.end();
}
#endif

// The program's own SVG writer: the same size, view box and texts as Qt SVG's.
void write_own_svg(QSaveFile& file, double width_in, double height_in, const FigurePainter& paint,
                   double layout_dpi) {
    const QSize logical = logical_size(width_in, height_in, layout_dpi);
    SvgDevice svg(&file, logical, static_cast<int>(layout_dpi), QString::fromUtf8(APP_TITLE));
    QCPPainter painter;
    if (!painter.begin(&svg)) throw write_error(file.fileName(), QStringLiteral("no SVG page"));
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    paint(painter, logical);
    if (!painter.end()) throw write_error(file.fileName(), file.errorString());
}

bool own_svg_writer = false;

void write_image(const QString& path, FigureFormat format, double width_in, double height_in,
                 int dpi, const FigurePainter& paint, double layout_dpi) {
    const QSize px = image_pixels(width_in, height_in, dpi);
    const double bytes = 4.0 * px.width() * px.height();
    if (px.isEmpty() || bytes > kMaxImageBytes)
        throw std::runtime_error(QStringLiteral("The figure is too large to save: %1 x %2 pixels.")
                                     .arg(px.width())
                                     .arg(px.height())
                                     .toStdString());
    QImage image(px, QImage::Format_RGB32);
    if (image.isNull())
        throw std::runtime_error(QStringLiteral("Not enough memory for an image of %1 x %2 pixels.")
                                     .arg(px.width())
                                     .arg(px.height())
                                     .toStdString());
    image.fill(Qt::white);
    // fonts in points are laid out at the layout resolution, then the whole page is scaled
    image.setDotsPerMeterX(dots_per_meter(layout_dpi));
    image.setDotsPerMeterY(dots_per_meter(layout_dpi));
    const QSize logical = logical_size(width_in, height_in, layout_dpi);
    {
        QCPPainter painter(&image);
        painter.setMode(QCPPainter::pmNoCaching);
        painter.setMode(QCPPainter::pmNonCosmetic);
        painter.scale(double(px.width()) / logical.width(), double(px.height()) / logical.height());
        paint(painter, logical);
    }
    image.setDotsPerMeterX(dots_per_meter(dpi));
    image.setDotsPerMeterY(dots_per_meter(dpi));
    // encoding tens of millions of pixels takes about a second: the window paints meanwhile
    run_off_loop([&] {
        save_image_atomically(path, image, image_format_name(format),
                              format == FigureFormat::Jpeg ? JPEG_QUALITY : -1,
                              format == FigureFormat::Tiff ? TIFF_LZW : -1);
    });
}

}  // namespace

const QList<FileFilter>& figure_filters() {
    static const QList<FileFilter> filters{{"PNG", "*.png"},
                                           {"JPEG", "*.jpg"},
                                           {"TIFF", "*.tif;*.tiff"},
                                           {"PDF", "*.pdf"},
                                           {"SVG", "*.svg"}};
    return filters;
}

void use_own_svg_writer(bool on) { own_svg_writer = on; }

FigureFormat figure_format(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext.isEmpty() || ext == QLatin1String("png")) return FigureFormat::Png;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return FigureFormat::Jpeg;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) return FigureFormat::Tiff;
    if (ext == QLatin1String("pdf")) return FigureFormat::Pdf;
    if (ext == QLatin1String("svg")) return FigureFormat::Svg;
    throw std::invalid_argument(
        QStringLiteral("Format \"%1\" is not supported (supported formats: jpeg, jpg, pdf, png, "
                       "svg, tif, tiff).")
            .arg(ext)
            .toStdString());
}

QSize image_pixels(double width_in, double height_in, int dpi) {
    const double w = std::round(width_in * dpi), h = std::round(height_in * dpi);
    constexpr double lim = std::numeric_limits<int>::max();
    if (!(w >= 0 && w < lim && h >= 0 && h < lim)) return QSize(-1, -1);
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

void save_figure(const QString& path, double width_in, double height_in, int dpi,
                 const FigurePainter& paint, double layout_dpi) {
    const FigureFormat format = figure_format(path);
    check_size(width_in, height_in);
    if (dpi <= 0) throw std::invalid_argument("The resolution must be a positive number of DPI.");
    if (format != FigureFormat::Pdf && format != FigureFormat::Svg) {
        write_image(path, format, width_in, height_in, dpi, paint, layout_dpi);
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw write_error(path, file.errorString());
    if (format == FigureFormat::Pdf) write_pdf(file, width_in, height_in, paint, layout_dpi);
#if TOVARIN_HAVE_SVG
    else if (!own_svg_writer)
        write_svg(file, width_in, height_in, paint, layout_dpi);
#endif
    else
        write_own_svg(file, width_in, height_in, paint, layout_dpi);
    if (!file.commit()) throw write_error(path, file.errorString());
}

}  // namespace tovarin
