// Figures saved as images go through the atomic writer: a write that fails (here past the
// file-size limit, as on a full disk) names the file and the system's reason, leaves the
// earlier file as it was and no temporary beside it.

#include <qcustomplot.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

#include "app/plot/plot_save.h"
#include "app/shell/image_file.h"
#include "tests/file_size_limit.h"

using namespace tovarin;

namespace {

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestImageFile : public QObject {
    Q_OBJECT
  private slots:
    void saved_images_read_back();
    void a_failed_write_names_the_reason_data();
    void a_failed_write_names_the_reason();
};

void TestImageFile::saved_images_read_back() {
    QTemporaryDir dir;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    for (const char* format : {"png", "jpeg", "tiff"}) {
        const QString path = dir.filePath(QString("i.") + format);
        save_image_atomically(path, image, format, 95, 1);
        const QImage back(path, format);
        QCOMPARE(back.size(), image.size());
        QVERIFY(qAbs(back.pixelColor(5, 5).green() - 200) <= 2);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

void TestImageFile::a_failed_write_names_the_reason_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << "fig.png";
    QTest::newRow("JPEG") << "fig.jpg";
    QTest::newRow("TIFF") << "fig.tif";
}

void TestImageFile::a_failed_write_names_the_reason() {
#ifdef _WIN32
    QSKIP("the file-size limit that stands in for a full disk is a POSIX resource limit");
#else
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    QString failure;
    {
        const FileSizeLimit limit(64);  // a 2 x 2 in figure takes far more
        try {
            save_figure(path, 2.0, 2.0, 100, [](QCPPainter& p, const QSize& logical) {
                p.drawLine(QPoint(0, 0), QPoint(logical.width(), logical.height()));
            });
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    QCOMPARE(failure, "Could not write " + path + ": File too large");
    QCOMPARE(read_all(path), QByteArray("earlier"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
#endif
}

QTEST_MAIN(TestImageFile)
#include "tst_image_file.moc"
