// Asset lookup, the splash window, the icon images and the Lanczos resampler.

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "app/shell/icon_images.h"
#include "app/shell/lanczos_resize.h"
#include "app/shell/splash.h"
#include "shell_test_support.h"

using namespace tovarin;
using namespace tovarin::shell_testing;

namespace {

QByteArray image_bytes(QSize size, QColor colour, const char* format) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

QList<int> edges(const QList<QImage>& images) {
    QList<int> e;
    for (const QImage& i : images) {
        if (i.width() != i.height()) return {-1};
        e << i.width();
    }
    return e;
}

const QList<int> kAllEdges = {16, 20, 24, 32, 40, 48, 64, 128, 256};
const QColor kIcoColour(20, 60, 200);
const QColor kPngColour(200, 30, 30);

bool is_colour(const QImage& img, QColor c) {
    const QColor p = img.pixelColor(img.width() / 2, img.height() / 2);
    return std::abs(p.red() - c.red()) <= 2 && std::abs(p.blue() - c.blue()) <= 2;
}

}  // namespace

class ShellAssets : public QObject {
    Q_OBJECT
  private slots:
    void res_lookup_data() {
        QTest::addColumn<QStringList>("present");  // where "a.png" is put
        QTest::addColumn<QString>("expected");     // which one RES gives
        QTest::newRow("none") << QStringList{} << "base/assets";
        QTest::newRow("base") << QStringList{"base/assets"} << "base/assets";
        QTest::newRow("internal") << QStringList{"base/_internal/assets"}
                                  << "base/_internal/assets";
        QTest::newRow("working folder") << QStringList{"cwd/assets"} << "cwd/assets";
        QTest::newRow("base before internal")
            << QStringList{"base/_internal/assets", "base/assets"} << "base/assets";
        QTest::newRow("internal before working folder")
            << QStringList{"cwd/assets", "base/_internal/assets"} << "base/_internal/assets";
    }
    void res_lookup() {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        Sandbox box;
        auto root = [&](const QString& where) {
            const QString top = where.section('/', 0, 0);
            const QString rest = where.section('/', 1);
            return QDir(top == "base" ? box.base.path() : box.cwd.path()).filePath(rest);
        };
        for (const QString& where : present) Sandbox::put(root(where), "a.png", "x");
        QCOMPARE(RES("a.png"), QDir(root(expected)).filePath("a.png"));
        // a folder of that name counts as existing too
        QDir().mkpath(QDir(box.base.path()).filePath("_internal/assets/sub"));
        if (present.isEmpty())
            QCOMPARE(RES("sub"), QDir(box.base.path()).filePath("_internal/assets/sub"));
    }

    void splash_with_image() {
        Sandbox box;
        const QString path = box.put("assets/splash.png", image_bytes({500, 300}, Qt::red, "PNG"));
        Splash s(nullptr, path);
        QVERIFY(s.shows_image());
        QCOMPARE(s.geometry_text(), QStringLiteral("500x336+200+120"));
        QCOMPARE(s.geometry(), QRect(200, 120, 500, 336));
        QCOMPARE(s.picture->pixmap().size(), QSize(500, 300));  // own size, not scaled
        QVERIFY(s.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(s.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(s.isVisible());
        QCOMPARE(
            s.message->text(),
            QStringLiteral("Inicializando... na primeira execução pode demorar alguns minutos."));
        QCOMPARE(s.message->font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(s.message->font().pointSize(), 10);
        QCOMPARE(s.picture->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(s.message->y(), 300 + 6);
    }

    void splash_without_image_data() {
        QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not an image") << QByteArray("this is not a PNG");
    }
    void splash_without_image() {
        QFETCH(QByteArray, bytes);
        Sandbox box;
        const QString path =
            bytes.isEmpty() ? RES("splash.png") : box.put("assets/splash.png", bytes);
        Splash s(nullptr, path, 50);
        QVERIFY(!s.shows_image());
        QCOMPARE(s.geometry_text(), QStringLiteral("600x180+200+120"));
        QCOMPARE(s.picture->text(), QStringLiteral("Tovarin"));
        QCOMPARE(s.picture->font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(s.picture->font().pointSize(), 28);
        QVERIFY(s.picture->font().bold());
        QCOMPARE(s.picture->y(), 16);
        QCOMPARE(s.message->y(), s.picture->geometry().bottom() + 1 + 16 + 6);
        QVERIFY(s.message->text().startsWith("Inicializando"));
    }

    void splash_closes_itself_after_its_delay() {
        QPointer<Splash> s = new Splash(nullptr, QString(), 100);
        QCOMPARE(s->close_timer->interval(), 100);
        QTest::qWait(40);
        QVERIFY(s);
        QTRY_VERIFY_WITH_TIMEOUT(!s, 1000);
    }

    void icons_from_png_only() {
        Sandbox box;
        box.put("assets/icon.png", image_bytes({300, 300}, kPngColour, "PNG"));
        const QList<QImage> images = _load_icon_images();
        QCOMPARE(edges(images), kAllEdges);
        for (const QImage& i : images) QVERIFY(is_colour(i, kPngColour));
    }

    void icons_prefer_ico() {
        Sandbox box;
        box.put("assets/icon.ico", image_bytes({64, 64}, kIcoColour, "ICO"));
        box.put("assets/icon.png", image_bytes({300, 300}, kPngColour, "PNG"));
        const QList<QImage> images = _load_icon_images();
        QCOMPARE(edges(images), kAllEdges);
        for (const QImage& i : images) QVERIFY(is_colour(i, kIcoColour));
    }

    void icons_from_png_when_ico_unreadable() {
        Sandbox box;
        box.put("assets/icon.ico", "not an icon");
        box.put("assets/icon.png", image_bytes({300, 300}, kPngColour, "PNG"));
        QCOMPARE(edges(_load_icon_images()), kAllEdges);
    }

    // A readable icon file whose every size fails: the list stays empty and the PNG file is
    // never read.
    void ico_failing_every_size_never_reads_png() {
        Sandbox box;
        box.put("assets/icon.ico", image_bytes({64, 64}, kIcoColour, "ICO"));
        box.put("assets/icon.png", image_bytes({300, 300}, kPngColour, "PNG"));
        int png_sources = 0;
        const auto fail_ico = [&](const QImage& src, int edge) {
            if (is_colour(src, kPngColour)) {
                ++png_sources;
                return lanczos_square(src, edge);
            }
            return QImage();
        };
        QVERIFY(_load_icon_images(fail_ico).isEmpty());
        QCOMPARE(png_sources, 0);
    }

    void failed_size_rules_data() {
        QTest::addColumn<bool>("ico");  // icon.ico present (else icon.png only)
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("ico skips the failed size")
            << true << QList<int>{16, 20, 24, 32, 48, 64, 128, 256};
        QTest::newRow("png stops at the failed size") << false << QList<int>{16, 20, 24, 32};
    }
    void failed_size_rules() {
        QFETCH(bool, ico);
        QFETCH(QList<int>, expected);
        Sandbox box;
        if (ico)
            box.put("assets/icon.ico", image_bytes({64, 64}, kIcoColour, "ICO"));
        else
            box.put("assets/icon.png", image_bytes({300, 300}, kPngColour, "PNG"));
        const auto fail_40 = [](const QImage& src, int edge) {
            if (edge == 40) throw std::runtime_error("no 40");
            return lanczos_square(src, edge);
        };
        QCOMPARE(edges(_load_icon_images(fail_40)), expected);
    }

    void no_icon_files_give_no_images() {
        Sandbox box;
        QVERIFY(_load_icon_images().isEmpty());
    }

    // Reference values from ImageMagick 6.9.11 (Debian), an independent resampler:
    //   convert in.pgm -filter Lanczos -resize WxH! -depth 8 txt:-
    // where in.pgm is the 9x7 grey image v(x, y) = (53x + 97y + 11xy) mod 256.
    void lanczos_matches_reference_tool() {
        QImage in(9, 7, QImage::Format_ARGB32);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                const int v = (x * 53 + y * 97 + x * y * 11) % 256;
                in.setPixel(x, y, qRgb(v, v, v));
            }
        const QList<int> down = {89, 138, 123, 109, 128, 119, 127, 124, 150, 103, 77, 146};
        const QList<int> up_first_rows = {0,   15,  48,  84,  135, 215, 227, 62,  0,
                                          51,  109, 158, 174, 20,  61,  139, 171, 116,
                                          105, 150, 97,  99,  131, 70,  99,  159};
        const QList<int> up_last_row = {136, 127, 4, 71, 204, 255};  // last 6 of 11 rows
        const QImage d = lanczos_resize(in, 4, 3);
        QCOMPARE(d.size(), QSize(4, 3));
        for (int i = 0; i < down.size(); ++i)
            QVERIFY2(std::abs(qRed(d.pixel(i % 4, i / 4)) - down[i]) <= 1,
                     qPrintable(QString::number(i)));
        const QImage u = lanczos_resize(in, 13, 11);
        QCOMPARE(u.size(), QSize(13, 11));
        for (int i = 0; i < up_first_rows.size(); ++i)
            QVERIFY2(std::abs(qRed(u.pixel(i % 13, i / 13)) - up_first_rows[i]) <= 1,
                     qPrintable(QString::number(i)));
        for (int i = 0; i < up_last_row.size(); ++i)
            QVERIFY(std::abs(qRed(u.pixel(7 + i, 10)) - up_last_row[i]) <= 1);
        // flat colour and transparency stay exact
        QImage flat(40, 40, QImage::Format_ARGB32);
        flat.fill(QColor(10, 120, 230, 128));
        const QImage f = lanczos_resize(flat, 16, 16);
        QCOMPARE(f.pixelColor(0, 0).alpha(), 128);
        QVERIFY(std::abs(f.pixelColor(8, 8).blue() - 230) <= 2);
        QVERIFY(lanczos_resize(QImage(), 16, 16).isNull());
        QVERIFY(lanczos_resize(flat, 0, 16).isNull());
    }

    // Last: sets the application's default icon for the rest of the process.
    void main_window_takes_the_icon_images() {
        Sandbox box;
        box.put("assets/icon.png", image_bytes({300, 300}, kPngColour, "PNG"));
        TovarinApp app(std::make_unique<RecordingDialogs>());
        QCOMPARE(app.icon_images.size(), 9);
        const QList<QSize> sizes = app.windowIcon().availableSizes();
        for (int e : kAllEdges) QVERIFY(sizes.contains(QSize(e, e)));
        QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(256, 256)));
        app.init_timer->stop();
    }
};

QTEST_MAIN(ShellAssets)
#include "tst_shell_assets.moc"
