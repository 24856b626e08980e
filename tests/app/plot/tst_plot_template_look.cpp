// The template workbook's plot, on screen and saved with the default size and resolution,
// pixel for pixel as the program drew it before plots of many treatments were drawn faster
// (fixtures/template_plot.sha256: SHA-256 of the pixels, rows top to bottom as 32-bit RGB).

#include <QCryptographicHash>
#include <QTabWidget>
#include <QtTest>

#include "plot_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

QByteArray pixel_hash(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (int y = 0; y < rgb.height(); ++y)
        h.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)),
                                 qsizetype(rgb.width()) * 4));
    return h.result().toHex();
}

// "screen <hash>" and "png <hash>" lines of the fixture.
QMap<QByteArray, QByteArray> expected_hashes() {
    QFile f(fixture("template_plot.sha256"));
    QMap<QByteArray, QByteArray> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2 && !line.startsWith('#')) out[parts[0]] = parts[1];
    }
    return out;
}

}  // namespace

class TestPlotTemplateLook : public QObject {
    Q_OBJECT
  private slots:
    void the_template_plot_looks_as_before() {
        Harness h;
        TovarinApp& app = *h.app;
        app.show();
        app.notebook->setCurrentWidget(app.tab_plot);
        QCoreApplication::processEvents();
        h.load_excel(QStringLiteral(TOVARIN_SOURCE_DIR "/assets/template_data.xlsx"));
        app.run_analysis();
        QCOMPARE(app.results.size(), std::size_t{2});
        app.render_plot();
        QCoreApplication::processEvents();

        QTemporaryDir dir;
        h.dialogs->save_answers << dir.filePath("template.png");
        app.save_plot();
        const QImage saved(dir.filePath("template.png"));
        QCOMPARE(saved.size(), QSize(4800, 3600));

        const QMap<QByteArray, QByteArray> want = expected_hashes();
        const QByteArray screen = pixel_hash(app.fig->grab().toImage());
        const QByteArray png = pixel_hash(saved);
        if (qEnvironmentVariableIsSet("TOVARIN_PRINT_HASHES"))
            qInfo("size %dx%d\nscreen %s\npng %s", app.fig->width(), app.fig->height(),
                  screen.constData(), png.constData());
        QCOMPARE(app.fig->size(), QSize(want.value("size").split('x').value(0).toInt(),
                                        want.value("size").split('x').value(1).toInt()));
        QCOMPARE(screen, want.value("screen"));
        QCOMPARE(png, want.value("png"));
    }
};

QTEST_MAIN(TestPlotTemplateLook)
#include "tst_plot_template_look.moc"
