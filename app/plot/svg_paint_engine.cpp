#include "app/plot/svg_paint_engine.h"

#include <QBuffer>
#include <QGradient>
#include <QIODevice>
#include <QImage>
#include <QPixmap>
#include <QTextItem>

#include "app/plot/svg_device.h"

namespace tovarin {

namespace {

QString num(double v) {
    if (std::abs(v) < 1e-9) return QStringLiteral("0");
    return QString::number(v, 'g', 8);
}

QString escaped(const QString& s) { return s.toHtmlEscaped(); }

QString rgb(const QColor& c) {
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'));
}

// A brush's colour; a gradient stands for its first stop.
QColor brush_color(const QBrush& b) {
    if (const QGradient* g = b.gradient(); g && !g->stops().isEmpty())
        return g->stops().first().second;
    return b.color();
}

QString path_data(const QPainterPath& path) {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                d += QStringLiteral("M%1 %2").arg(num(e.x), num(e.y));
                break;
            case QPainterPath::LineToElement:
                d += QStringLiteral("L%1 %2").arg(num(e.x), num(e.y));
                break;
            case QPainterPath::CurveToElement: {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element to = path.elementAt(i + 2);
                d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                         .arg(num(e.x), num(e.y), num(c2.x), num(c2.y), num(to.x), num(to.y));
                i += 2;
                break;
            }
            case QPainterPath::CurveToDataElement:
                break;
        }
    }
    return d;
}

QString points_data(const QPointF* points, int count) {
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i) out += QLatin1Char(' ');
        out += num(points[i].x()) + QLatin1Char(',') + num(points[i].y());
    }
    return out;
}

QString png_data(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

}  // namespace

SvgPaintEngine::SvgPaintEngine(SvgDevice& device)
    : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}

bool SvgPaintEngine::begin(QPaintDevice*) {
    defs_.clear();
    body_.clear();
    pen_ = QPen();
    brush_ = QBrush();
    transform_ = QTransform();
    opacity_ = 1;
    clip_on_ = clip_dirty_ = group_open_ = false;
    clip_ = open_clip_ = QPainterPath();
    clip_count_ = 0;
    return device_.output() && device_.output()->isWritable();
}

bool SvgPaintEngine::end() {
    if (group_open_) body_ += QStringLiteral("</g>\n");
    group_open_ = false;
    const QSize size = device_.size();
    const double res = device_.resolution();
    QString doc =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<svg width=\"%1mm\" height=\"%2mm\"\n viewBox=\"0 0 %3 %4\"\n"
            " xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\">\n"
            "<title>%5</title>\n")
            .arg(QString::number(size.width() * 25.4 / res),
                 QString::number(size.height() * 25.4 / res), QString::number(size.width()),
                 QString::number(size.height()), escaped(device_.title()));
    if (!defs_.isEmpty()) doc += QStringLiteral("<defs>\n") + defs_ + QStringLiteral("</defs>\n");
    doc += body_;
    doc += QStringLiteral("</svg>\n");
    const QByteArray bytes = doc.toUtf8();
    return device_.output()->write(bytes) == bytes.size();
}

void SvgPaintEngine::updateState(const QPaintEngineState& state) {
    const DirtyFlags flags = state.state();
    if (flags & DirtyPen) pen_ = state.pen();
    if (flags & DirtyBrush) brush_ = state.brush();
    if (flags & DirtyFont) font_ = state.font();
    if (flags & DirtyOpacity) opacity_ = state.opacity();
    if (flags & DirtyTransform) transform_ = state.transform();
    if (flags & (DirtyClipPath | DirtyClipRegion)) {
        QPainterPath path;
        if (flags & DirtyClipPath)
            path = state.clipPath();
        else
            path.addRegion(state.clipRegion());
        path = transform_.map(path);
        switch (state.clipOperation()) {
            case Qt::NoClip:
                clip_on_ = false;
                clip_ = QPainterPath();
                break;
            case Qt::ReplaceClip:
                clip_on_ = true;
                clip_ = path;
                break;
            case Qt::IntersectClip:
                clip_ = clip_on_ ? clip_.intersected(path) : path;
                clip_on_ = true;
                break;
        }
        clip_dirty_ = true;
    }
    if (flags & DirtyClipEnabled) {
        clip_on_ = state.isClipEnabled() && !clip_.isEmpty();
        clip_dirty_ = true;
    }
}

void SvgPaintEngine::sync_clip() {
    if (!clip_dirty_) return;
    clip_dirty_ = false;
    // the same clip again keeps its group
    if (group_open_ && clip_on_ && clip_ == open_clip_) return;
    if (group_open_) body_ += QStringLiteral("</g>\n");
    group_open_ = false;
    if (!clip_on_) return;
    const QString id = QStringLiteral("clip%1").arg(++clip_count_);
    defs_ += QStringLiteral("<clipPath id=\"%1\"><path d=\"%2\" clip-rule=\"%3\"/></clipPath>\n")
                 .arg(id, path_data(clip_),
                      clip_.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd")
                                                          : QStringLiteral("nonzero"));
    body_ += QStringLiteral("<g clip-path=\"url(#%1)\">\n").arg(id);
    open_clip_ = clip_;
    group_open_ = true;
}

void SvgPaintEngine::add_element(const QString& element) {
    sync_clip();
    body_ += element;
    body_ += QLatin1Char('\n');
}

QString SvgPaintEngine::transform_attr() const {
    if (transform_.isIdentity()) return {};
    return QStringLiteral(" transform=\"matrix(%1,%2,%3,%4,%5,%6)\"")
        .arg(num(transform_.m11()), num(transform_.m12()), num(transform_.m21()),
             num(transform_.m22()), num(transform_.dx()), num(transform_.dy()));
}

QString SvgPaintEngine::shape_style(bool filled) const {
    QString s;
    if (filled && brush_.style() != Qt::NoBrush) {
        const QColor c = brush_color(brush_);
        s += QStringLiteral(" fill=\"%1\"").arg(rgb(c));
        if (c.alpha() != 255) s += QStringLiteral(" fill-opacity=\"%1\"").arg(num(c.alphaF()));
    } else {
        s += QStringLiteral(" fill=\"none\"");
    }
    if (pen_.style() == Qt::NoPen || pen_.brush().style() == Qt::NoBrush) {
        s += QStringLiteral(" stroke=\"none\"");
    } else {
        const QColor c = brush_color(pen_.brush());
        const double width = pen_.widthF() > 0 ? pen_.widthF() : 1.0;
        s += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"").arg(rgb(c), num(width));
        if (c.alpha() != 255) s += QStringLiteral(" stroke-opacity=\"%1\"").arg(num(c.alphaF()));
        switch (pen_.capStyle()) {
            case Qt::SquareCap:
                s += QStringLiteral(" stroke-linecap=\"square\"");
                break;
            case Qt::RoundCap:
                s += QStringLiteral(" stroke-linecap=\"round\"");
                break;
            default:
                s += QStringLiteral(" stroke-linecap=\"butt\"");
        }
        switch (pen_.joinStyle()) {
            case Qt::BevelJoin:
                s += QStringLiteral(" stroke-linejoin=\"bevel\"");
                break;
            case Qt::RoundJoin:
                s += QStringLiteral(" stroke-linejoin=\"round\"");
                break;
            default:
                s += QStringLiteral(" stroke-linejoin=\"miter\" stroke-miterlimit=\"%1\"")
                         .arg(num(pen_.miterLimit()));
        }
        if (pen_.style() != Qt::SolidLine) {
            // Qt's dashes are in pen widths
            QStringList dashes;
            for (double d : pen_.dashPattern()) dashes << num(d * width);
            if (!dashes.isEmpty()) {
                s += QStringLiteral(" stroke-dasharray=\"%1\"").arg(dashes.join(QLatin1Char(',')));
                if (pen_.dashOffset() != 0)
                    s += QStringLiteral(" stroke-dashoffset=\"%1\"")
                             .arg(num(pen_.dashOffset() * width));
            }
        }
        // a cosmetic pen keeps its width in device units whatever the transform
        if (pen_.isCosmetic()) s += QStringLiteral(" vector-effect=\"non-scaling-stroke\"");
    }
    if (opacity_ < 1) s += QStringLiteral(" opacity=\"%1\"").arg(num(opacity_));
    return s + transform_attr();
}

void SvgPaintEngine::drawPath(const QPainterPath& path) {
    if (path.isEmpty()) return;
    add_element(QStringLiteral("<path d=\"%1\" fill-rule=\"%2\"%3/>")
                    .arg(path_data(path),
                         path.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd")
                                                            : QStringLiteral("nonzero"),
                         shape_style(true)));
}

void SvgPaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
    if (count <= 0) return;
    if (mode == PolylineMode) {
        add_element(QStringLiteral("<polyline points=\"%1\"%2/>")
                        .arg(points_data(points, count), shape_style(false)));
        return;
    }
    add_element(
        QStringLiteral("<polygon points=\"%1\" fill-rule=\"%2\"%3/>")
            .arg(points_data(points, count),
                 mode == OddEvenMode ? QStringLiteral("evenodd") : QStringLiteral("nonzero"),
                 shape_style(true)));
}

void SvgPaintEngine::drawLines(const QLineF* lines, int count) {
    for (int i = 0; i < count; ++i)
        add_element(QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\"%5/>")
                        .arg(num(lines[i].x1()), num(lines[i].y1()), num(lines[i].x2()),
                             num(lines[i].y2()), shape_style(false)));
}

void SvgPaintEngine::drawRects(const QRectF* rects, int count) {
    for (int i = 0; i < count; ++i)
        add_element(QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"%5/>")
                        .arg(num(rects[i].x()), num(rects[i].y()), num(rects[i].width()),
                             num(rects[i].height()), shape_style(true)));
}

void SvgPaintEngine::drawEllipse(const QRectF& r) {
    const QPointF c = r.center();
    add_element(QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"%5/>")
                    .arg(num(c.x()), num(c.y()), num(r.width() / 2), num(r.height() / 2),
                         shape_style(true)));
}

void SvgPaintEngine::drawTextItem(const QPointF& p, const QTextItem& item) {
    const QString text = item.text();
    if (text.isEmpty()) return;
    const QFont font = item.font();
    // font sizes in user units: points at the drawing's resolution
    const double size =
        font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * device_.resolution() / 72.0;
    const QColor c = brush_color(pen_.brush());
    QString style = QStringLiteral(" fill=\"%1\"").arg(rgb(c));
    if (c.alpha() != 255) style += QStringLiteral(" fill-opacity=\"%1\"").arg(num(c.alphaF()));
    style += QStringLiteral(" font-family=\"%1\" font-size=\"%2\" font-weight=\"%3\"")
                 .arg(escaped(font.family()), num(size),
                      QString::number(font.weight() >= QFont::Bold ? 700 : 400));
    if (font.style() != QFont::StyleNormal) style += QStringLiteral(" font-style=\"italic\"");
    if (opacity_ < 1) style += QStringLiteral(" opacity=\"%1\"").arg(num(opacity_));
    add_element(QStringLiteral("<text x=\"%1\" y=\"%2\"%3%4 xml:space=\"preserve\">%5</text>")
                    .arg(num(p.x()), num(p.y()), style, transform_attr(), escaped(text)));
}

void SvgPaintEngine::drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) {
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
}

void SvgPaintEngine::drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                               Qt::ImageConversionFlags) {
    if (image.isNull() || r.isEmpty()) return;
    const QImage part = sr.toAlignedRect() == image.rect() ? image : image.copy(sr.toAlignedRect());
    QString style = transform_attr();
    if (opacity_ < 1) style += QStringLiteral(" opacity=\"%1\"").arg(num(opacity_));
    add_element(
        QStringLiteral("<image x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                       "preserveAspectRatio=\"none\"%5 xlink:href=\"%6\"/>")
            .arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()), style, png_data(part)));
}

}  // namespace tovarin
