#include "app/shell/image_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <stdexcept>
#include <string_view>

#include "platform/atomic_file.h"

namespace tovarin {

void save_image_atomically(const QString& path, const QImage& image, const char* format,
                           int quality, int compression) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (quality >= 0) writer.setQuality(quality);
        if (compression >= 0) writer.setCompression(compression);
        if (!writer.write(image))
            throw std::runtime_error(
                QStringLiteral("Could not write %1: the image could not be "
                               "encoded as %2 (%3).")
                    .arg(path, QString::fromLatin1(format), writer.errorString())
                    .toStdString());
    }
    write_file_atomically(
        path.toStdString(),
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace tovarin
