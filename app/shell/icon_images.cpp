#include "app/shell/icon_images.h"

#include <QImageReader>
#include <algorithm>
#include <exception>

#include "app/shell/lanczos_resize.h"
#include "app/shell/resources.h"

namespace tovarin {
namespace {

// The largest frame of an image file (an icon file holds several), or a null image.
QImage read_largest_frame(const QString& path) {
    const int count = std::max(1, QImageReader(path).imageCount());
    QImage best;
    for (int i = 0; i < count; ++i) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage frame = reader.read();
        if (frame.isNull()) continue;
        if (best.isNull() || frame.width() * frame.height() > best.width() * best.height())
            best = std::move(frame);
    }
    return best;
}

// One resize; an exception counts as a failed size.
QImage try_resize(const IconResizer& resize, const QImage& src, int edge) {
    try {
        QImage img = resize(src, edge);
        if (img.width() != edge || img.height() != edge) return {};
        return img;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

QImage lanczos_square(const QImage& src, int edge) { return lanczos_resize(src, edge, edge); }

QList<QImage> _load_icon_images(const IconResizer& resize) {
    QList<QImage> images;
    const QImage ico = read_largest_frame(RES(QStringLiteral("icon.ico")));
    if (!ico.isNull()) {
        for (int edge : ICON_SIZES) {
            QImage img = try_resize(resize, ico, edge);
            if (!img.isNull()) images.append(img);
        }
        return images;
    }
    const QImage png = read_largest_frame(RES(QStringLiteral("icon.png")));
    if (png.isNull()) return images;
    for (int edge : ICON_SIZES) {
        QImage img = try_resize(resize, png, edge);
        if (img.isNull()) break;
        images.append(img);
    }
    return images;
}

}  // namespace tovarin
