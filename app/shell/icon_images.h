#pragma once
// The window icon images at the nine edge lengths.

#include <QImage>
#include <QList>
#include <functional>

namespace tovarin {

// Edge lengths of the icon images, in order.
inline constexpr int ICON_SIZES[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};

// Resizes an image to a square of the given edge; a null image means that size failed.
using IconResizer = std::function<QImage(const QImage&, int)>;

// The Lanczos resizer the program uses.
QImage lanczos_square(const QImage& src, int edge);

// icon.ico scaled to every size (a failed size is skipped, icon.png then never read);
// only when the ICO cannot be read, icon.png scaled until the first failed size. Never
// fails; the list may be empty.
QList<QImage> _load_icon_images(const IconResizer& resize = lanczos_square);

}  // namespace tovarin
