#include "app/plot/svg_device.h"

#include <cmath>

#include "app/plot/svg_paint_engine.h"

namespace tovarin {

SvgDevice::SvgDevice(QIODevice* output, const QSize& size, int resolution, const QString& title)
    : output_(output),
      size_(size),
      resolution_(resolution),
      title_(title),
      engine_(std::make_unique<SvgPaintEngine>(*this)) {}

SvgDevice::~SvgDevice() = default;

QPaintEngine* SvgDevice::paintEngine() const { return engine_.get(); }

int SvgDevice::metric(PaintDeviceMetric metric) const {
    switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return static_cast<int>(std::lround(size_.width() * 25.4 / resolution_));
        case PdmHeightMM:
            return static_cast<int>(std::lround(size_.height() * 25.4 / resolution_));
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return resolution_;
        case PdmNumColors:
            return 0xffffff;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
    }
}

}  // namespace tovarin
