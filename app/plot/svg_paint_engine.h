#pragma once
// A paint engine that writes what a QPainter draws as an SVG document: paths, polygons, lines,
// rectangles and ellipses with their pens and brushes, texts as text elements, clipping to
// paths and images as embedded PNG. The figures are saved with it where Qt SVG is absent.

#include <QPaintEngine>
#include <QPainterPath>
#include <QString>
#include <QTransform>

class QIODevice;

namespace tovarin {

class SvgDevice;

class SvgPaintEngine : public QPaintEngine {
  public:
    explicit SvgPaintEngine(SvgDevice& device);

    bool begin(QPaintDevice* pdev) override;
    bool end() override;
    void updateState(const QPaintEngineState& state) override;
    Type type() const override { return QPaintEngine::User; }

    void drawPath(const QPainterPath& path) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawEllipse(const QRectF& rect) override;
    void drawTextItem(const QPointF& p, const QTextItem& item) override;
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override;
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags flags) override;

  private:
    // The pen, brush, opacity and transform attributes of a shape; `filled` false for lines.
    QString shape_style(bool filled) const;
    QString transform_attr() const;
    // Opens the group of the current clip when it changed since the last element.
    void sync_clip();
    void add_element(const QString& element);

    SvgDevice& device_;
    QString defs_, body_;
    QPen pen_;
    QBrush brush_;
    QFont font_;
    QTransform transform_;
    double opacity_ = 1;
    bool clip_on_ = false, clip_dirty_ = false, group_open_ = false;
    QPainterPath clip_, open_clip_;  // in device coordinates; the open group's
    int clip_count_ = 0;
};

}  // namespace tovarin
