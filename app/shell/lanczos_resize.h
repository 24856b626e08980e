#pragma once
// Lanczos (three lobes) resampling of images, as used for the window icons.

#include <QImage>

namespace tovarin {

// Resizes `src` to w x h with a separable Lanczos-3 filter on premultiplied colour.
// Gives a null image when the source is null or a size is not positive.
QImage lanczos_resize(const QImage& src, int w, int h);

}  // namespace tovarin
