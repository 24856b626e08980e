// SVG figures written by the program's own writer (the one the Windows build uses, having no
// Qt SVG): through the plot's and the 3D window's Save, a well-formed document of the figure's
// size whose axis titles, tick labels and legend are text elements, and where Qt SVG is present
// the same drawing as Qt SVG's (every text, axis titles and tick labels alike, and the pixels
// when both are rendered).

#include <QFile>
#include <QPushButton>
#include <QXmlStreamReader>
#include <QtTest>
#if TOVARIN_HAVE_SVG
#include <QPainter>
#include <QSvgRenderer>
#endif

#include "app/plot/plot_save.h"
#include "app/plot3d/plot3d_window.h"
#include "plot_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

// The root's size attributes and the text elements of an SVG file; `error` when it is not
// well-formed XML.
struct SvgDoc {
    QString width, height, view_box, error;
    QStringList texts;
    int images = 0;
};

SvgDoc read_svg(const QString& path) {
    SvgDoc out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("no file");
        return out;
    }
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"svg") {
            out.width = xml.attributes().value("width").toString();
            out.height = xml.attributes().value("height").toString();
            out.view_box = xml.attributes().value("viewBox").toString();
        } else if (xml.name() == u"text") {
            out.texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (xml.name() == u"image") {
            ++out.images;
        }
    }
    if (xml.hasError()) out.error = xml.errorString();
    out.texts.removeAll(QString());
    out.texts.sort();
    return out;
}

#if TOVARIN_HAVE_SVG
QImage rendered(const QString& path, const QSize& size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QSvgRenderer renderer(path);
    QPainter p(&img);
    renderer.render(&p);
    return img;
}

// The share of pixels whose colour differs by more than a quarter of the range in a channel.
double differing_share(const QImage& a, const QImage& b) {
    qint64 differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > 64 || qAbs(qGreen(p) - qGreen(q)) > 64 ||
                qAbs(qBlue(p) - qBlue(q)) > 64)
                ++differ;
        }
    return double(differ) / (qint64(a.width()) * a.height());
}
#endif

}  // namespace

class TestSvgWriter : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { use_own_svg_writer(false); }

    void plot_and_3d_view_saved_by_the_own_writer_data() {
        QTest::addColumn<bool>("three_d");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("plot") << false << QStringList{"A (obs)", "A (fit)", "B (obs)",
                                                      "B (fit)", "Dose",    "Mortality (%)",
                                                      "Probit",  "2",       "50",
                                                      "98",      "7"};
        QTest::newRow("3D view") << true
                                 << QStringList{"A", "B", "Dose", "Mortality (%)",
                                                "Probit (fitted)"};
    }

    void plot_and_3d_view_saved_by_the_own_writer() {
        QFETCH(bool, three_d);
        QFETCH(QStringList, labels);
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        app.fig_w->set_text("5");
        app.fig_h->set_text("4");
        app.render_plot();
        Plot3DWindow* window = nullptr;
        if (three_d) {
            app.open_3d_plot();
            window = app.findChild<Plot3DWindow*>();
            QVERIFY(window);
        }
        QTemporaryDir dir;
        auto save = [&](const QString& name) {
            a.dialogs->save_answers << dir.filePath(name);
            if (window)
                window->save_button()->click();
            else
                app.save_plot();
            return dir.filePath(name);
        };
        use_own_svg_writer(true);
        const QString own_path = save("own.svg");
        QCOMPARE(a.dialogs->messages(), 0);
        const SvgDoc own = read_svg(own_path);
        QVERIFY2(own.error.isEmpty(), qPrintable(own.error));
        // 5 x 4 inches over the layout units
        QCOMPARE(own.width, QStringLiteral("127mm"));
        QCOMPARE(own.height, QStringLiteral("101.6mm"));
        const QStringList box = own.view_box.split(' ');
        QCOMPARE(box.size(), 4);
        QCOMPARE(box[2].toDouble() / box[3].toDouble(), 1.25);
        for (const QString& text : labels)
            QVERIFY2(own.texts.contains(text),
                     qPrintable(text + " not in " + own.texts.join(" | ")));
        if (const QByteArray keep = qgetenv("TOVARIN_KEEP_SVG"); !keep.isEmpty())
            QFile::copy(own_path,
                        QString::fromLocal8Bit(keep) + (window ? "/3d.svg" : "/plot.svg"));

#if TOVARIN_HAVE_SVG
        use_own_svg_writer(false);
        const SvgDoc qt = read_svg(save("qt.svg"));
        QVERIFY2(qt.error.isEmpty(), qPrintable(qt.error));
        {
            // by default this build keeps saving through Qt SVG
            QFile f(dir.filePath("qt.svg"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().contains("<desc>Generated with Qt</desc>"));
        }
        QCOMPARE(own.width, qt.width);
        QCOMPARE(own.height, qt.height);
        QCOMPARE(own.view_box, qt.view_box);
        QCOMPARE(own.texts, qt.texts);
        const QSize px(int(box[2].toDouble() * 2), int(box[3].toDouble() * 2));
        const double share =
            differing_share(rendered(own_path, px), rendered(dir.filePath("qt.svg"), px));
        // the two render alike but for a few anti-aliased edge pixels; one scatter marker
        // missing is 0.03 % of the pixels
        QVERIFY2(share < 0.0001, qPrintable(QString::number(share)));
#endif
    }
};

QTEST_MAIN(TestSvgWriter)
#include "tst_svg_writer.moc"
