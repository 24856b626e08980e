#pragma once
// Saving an image: encoded in memory first, then written through the atomic writer, so the
// file appears only when complete and a failed write (a full disk) names the file and the
// system's reason, as the report and the tables do.

#include <QString>

class QImage;

namespace tovarin {

// Encodes `image` as `format` ("png", "jpeg", "tiff"; `quality` and `compression` as the
// image writer takes them, -1 for its default) and writes it to `path`. Throws
// std::runtime_error, a sentence for the user, when it cannot be encoded or written.
void save_image_atomically(const QString& path, const QImage& image, const char* format,
                           int quality = -1, int compression = -1);

}  // namespace tovarin
