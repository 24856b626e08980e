#pragma once
// A paint device for an SVG drawing of a given size in layout units at a resolution (units per
// inch): the document is width x height in mm over a view box of the layout units, written to
// the output when the painter ends.

#include <QPaintDevice>
#include <QSize>
#include <QString>
#include <memory>

class QIODevice;

namespace tovarin {

class SvgPaintEngine;

class SvgDevice : public QPaintDevice {
  public:
    SvgDevice(QIODevice* output, const QSize& size, int resolution, const QString& title);
    ~SvgDevice() override;

    QPaintEngine* paintEngine() const override;
    QIODevice* output() const { return output_; }
    QSize size() const { return size_; }
    int resolution() const { return resolution_; }
    const QString& title() const { return title_; }

  protected:
    int metric(PaintDeviceMetric metric) const override;

  private:
    QIODevice* output_;
    QSize size_;
    int resolution_;
    QString title_;
    std::unique_ptr<SvgPaintEngine> engine_;
};

}  // namespace tovarin
