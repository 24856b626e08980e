// "Save Plot...": the dialog, image sizes by format and resolution, the PDF page, a blank
// figure before any render, and the failures that leave no file.

#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>

#include "app/plot/plot_save.h"
#include "app/plot/plot_styles.h"
#include "app/plot3d/plot3d_window.h"
#include "plot_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

bool has_color_near(const QImage& img, const QColor& c) {
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const QColor p = img.pixelColor(x, y);
            if (qAbs(p.red() - c.red()) < 8 && qAbs(p.green() - c.green()) < 8 &&
                qAbs(p.blue() - c.blue()) < 8)
                return true;
        }
    return false;
}

// An SVG file's size in inches (from its width and height in mm) and the texts of its text
// elements, trimmed.
struct SvgRead {
    double width_in = 0, height_in = 0;
    QStringList texts;
};
SvgRead read_svg(const QString& path) {
    QFile f(path);
    SvgRead out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader xml(&f);
    auto inches = [](QStringView mm) {
        if (!mm.endsWith(u"mm")) return 0.0;
        return std::round(mm.chopped(2).toDouble() / 25.4 * 1000) / 1000;
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"svg") {
            out.width_in = inches(xml.attributes().value("width"));
            out.height_in = inches(xml.attributes().value("height"));
        } else if (xml.name() == u"text") {
            out.texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        }
    }
    return out;
}

// The page content streams of a PDF that Qt wrote, with the page's scale from layout units to
// points (its first "cm").
QList<std::pair<QString, double>> pdf_contents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    QList<std::pair<QString, double>> out;
    qsizetype at = 0;
    while ((at = bytes.indexOf("stream", at)) >= 0) {
        const qsizetype begin = bytes.indexOf('\n', at) + 1;
        const qsizetype end = bytes.indexOf("endstream", begin);
        if (begin <= 0 || end < 0) break;
        at = end + 9;
        // qUncompress wants the zlib data behind a 4-byte size hint
        QByteArray framed("\x01\x00\x00\x00", 4);
        framed.append(bytes.mid(begin, end - begin));
        const QString text = QString::fromLatin1(qUncompress(framed));
        const auto cm =
            QRegularExpression(R"(([-\d.]+) 0 0 -?[-\d.]+ [-\d.]+ [-\d.]+ cm)").match(text);
        if (!cm.hasMatch()) continue;
        out.push_back({text, cm.captured(1).toDouble()});
    }
    return out;
}

// Font sizes in points of every text of a PDF.
QList<double> pdf_font_sizes(const QString& path) {
    QList<double> out;
    for (const auto& [text, scale] : pdf_contents(path)) {
        auto it = QRegularExpression(R"(([\d.]+) Tf)").globalMatch(text);
        while (it.hasNext()) out << it.next().captured(1).toDouble() * scale;
    }
    return out;
}

// Lengths in points of the horizontal strokes drawn with a pen `width_pt` wide.
QList<double> pdf_strokes(const QString& path, double width_pt) {
    QList<double> out;
    static const QRegularExpression width(R"(([\d.]+) w )");
    static const QRegularExpression segment(R"(([-\d.]+) ([-\d.]+) m\n([-\d.]+) ([-\d.]+) l\nS)");
    for (const auto& [text, scale] : pdf_contents(path)) {
        auto w = width.globalMatch(text);
        while (w.hasNext()) {
            const auto m = w.next();
            if (qAbs(m.captured(1).toDouble() * scale - width_pt) > 1e-3) continue;
            const qsizetype next = text.indexOf(width, m.capturedEnd());
            const QString block = text.mid(m.capturedEnd(), next < 0 ? -1 : next - m.capturedEnd());
            auto seg = segment.globalMatch(block);
            while (seg.hasNext()) {
                const auto g = seg.next();
                if (g.captured(2) != g.captured(4)) continue;
                out << qAbs(g.captured(3).toDouble() - g.captured(1).toDouble()) * scale;
            }
        }
    }
    return out;
}

// Value of the TIFF tag `tag` in the first image directory (short or long), -1 when absent.
long tiff_tag(const QString& path, quint16 tag) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray b = f.readAll();
    if (b.size() < 8) return -1;
    const bool le = b.startsWith("II");
    auto u16 = [&](qsizetype i) -> quint32 {
        const auto x = quint8(b[i]), y = quint8(b[i + 1]);
        return le ? x | (y << 8) : (x << 8) | y;
    };
    auto u32 = [&](qsizetype i) -> quint32 {
        return le ? u16(i) | (u16(i + 2) << 16) : (u16(i) << 16) | u16(i + 2);
    };
    const quint32 ifd = u32(4);
    if (qsizetype(ifd) + 2 > b.size()) return -1;
    const quint32 n = u16(ifd);
    for (quint32 k = 0; k < n; ++k) {
        const qsizetype e = ifd + 2 + 12 * k;
        if (e + 12 > b.size()) break;
        if (u16(e) == tag) return u16(e + 2) == 3 ? long(u16(e + 8)) : long(u32(e + 8));
    }
    return -1;
}

// The 64 values of the first quantisation table of a JPEG file.
QList<int> jpeg_first_table(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    const qsizetype at = b.indexOf("\xff\xdb");
    if (at < 0 || at + 5 + 64 > b.size() || (quint8(b[at + 4]) >> 4) != 0) return {};
    QList<int> out;
    for (int i = 0; i < 64; ++i) out << quint8(b[at + 5 + i]);
    return out;
}

}  // namespace

class TestPlotSave : public QObject {
    Q_OBJECT
  private slots:
    void image_sizes_by_format_and_resolution_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("w");
        QTest::addColumn<QString>("h");
        QTest::addColumn<QString>("dpi");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png 600") << "f.png"
                                 << "8"
                                 << "6"
                                 << "600" << QSize(4800, 3600) << QByteArray("png");
        QTest::newRow("png 300") << "f.png"
                                 << "8"
                                 << "6"
                                 << "300" << QSize(2400, 1800) << QByteArray("png");
        QTest::newRow("jpeg 600") << "f.jpg"
                                  << "8"
                                  << "6"
                                  << "600" << QSize(4800, 3600) << QByteArray("jpeg");
        QTest::newRow("tiff 300") << "f.tif"
                                  << "8"
                                  << "6"
                                  << "300" << QSize(2400, 1800) << QByteArray("tiff");
        QTest::newRow("tiff long ext") << "f.tiff"
                                       << "3"
                                       << "4"
                                       << "600" << QSize(1800, 2400) << QByteArray("tiff");
        QTest::newRow("typed fraction") << "f.png"
                                        << "8.5"
                                        << "3"
                                        << "300" << QSize(2550, 900) << QByteArray("png");
        QTest::newRow("typed beyond range") << "f.jpg"
                                            << "25"
                                            << "3"
                                            << "300" << QSize(7500, 900) << QByteArray("jpeg");
    }

    void image_sizes_by_format_and_resolution() {
        QFETCH(QString, name);
        QFETCH(QString, w);
        QFETCH(QString, h);
        QFETCH(QString, dpi);
        QFETCH(QSize, pixels);
        QFETCH(QByteArray, format);
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        app.render_plot();
        app.fig_w->set_text(w);
        app.fig_h->set_text(h);
        app.dpi_combo->setCurrentText(dpi);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        a.dialogs->save_answers << path;
        app.save_plot();
        QImageReader reader(path);
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), pixels);
        // the figure took the size it was saved at
        QCOMPARE(app.fig->width_in(), w.toDouble());
        QCOMPARE(a.dialogs->save_calls.size(), 1);
    }

    void the_dialog_offers_the_figure_types() {
        Harness h;
        h.app->save_plot();  // cancelled
        QCOMPARE(h.dialogs->save_calls.size(), 1);
        const SaveCall& call = h.dialogs->save_calls.first();
        QCOMPARE(call.default_ext, QStringLiteral(".png"));
        QStringList filters;
        for (const FileFilter& f : call.filters) filters << f.name + "|" + f.pattern;
        QCOMPARE(filters, (QStringList{"PNG|*.png", "JPEG|*.jpg", "TIFF|*.tif;*.tiff", "PDF|*.pdf",
                                       "SVG|*.svg"}));
        QCOMPARE(h.dialogs->messages(), 0);
    }

    // SVG: w x h inches, the treatments' labels and the axis titles as text elements
    void svg_keeps_its_size_and_its_texts() {
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        app.fig_w->set_text("5");
        app.fig_h->set_text("4");
        app.render_plot();
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.svg");
        a.dialogs->save_answers << path;
        app.save_plot();
        QCOMPARE(a.dialogs->messages(), 0);
        const SvgRead svg = read_svg(path);
        QCOMPARE(svg.width_in, 5.0);
        QCOMPARE(svg.height_in, 4.0);
        for (const char* text : {"A (obs)", "A (fit)", "B (obs)", "B (fit)", "Dose",
                                 "Mortality (%)", "Probit", "50", "7"})
            QVERIFY2(svg.texts.contains(QString::fromUtf8(text)),
                     qPrintable(svg.texts.join(" | ")));

        // the 3D window's figure too
        app.open_3d_plot();
        auto* window = app.findChild<Plot3DWindow*>();
        QVERIFY(window);
        const QString path3d = dir.filePath("plot3d.svg");
        a.dialogs->save_answers << path3d;
        window->save_button()->click();
        const SvgRead svg3d = read_svg(path3d);
        QCOMPARE(svg3d.width_in, 5.0);
        QCOMPARE(svg3d.height_in, 4.0);
        for (const char* text : {"A", "B", "Dose", "Mortality (%)", "Probit (fitted)"})
            QVERIFY2(svg3d.texts.contains(QString::fromUtf8(text)),
                     qPrintable(svg3d.texts.join(" | ")));
    }

    void pdf_page_is_the_figure_size_in_inches() {
        Analysed a(fixture("parallel.csv"));
        a.app->render_plot();
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.pdf");
        a.dialogs->save_answers << path;
        a.app->save_plot();
        const QSizeF page = pdf_page(path);
        QVERIFY(qAbs(page.width() - 576) < 0.5 && qAbs(page.height() - 432) < 0.5);
        a.app->fig_w->set_text("5");
        a.app->fig_h->set_text("7");
        a.dialogs->save_answers << path;
        a.app->save_plot();
        const QSizeF tall = pdf_page(path);
        QVERIFY(qAbs(tall.width() - 360) < 0.5 && qAbs(tall.height() - 504) < 0.5);
    }

    void saved_files_have_exact_sizes_and_their_encodings() {
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        app.render_plot();
        QTemporaryDir dir;
        auto save = [&](const QString& name) {
            a.dialogs->save_answers << dir.filePath(name);
            app.save_plot();
            return dir.filePath(name);
        };

        // PDF: tick and axis labels at 10 pt, the legend at 9 pt; copied text keeps "fi"
        const QString pdf = save("f.pdf");
        QList<double> sizes = pdf_font_sizes(pdf);
        std::sort(sizes.begin(), sizes.end());
        sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
        QCOMPARE(sizes, (QList<double>{9, 10}));
        if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
            QProcess p;
            p.start("pdftotext", {pdf, "-"});
            QVERIFY(p.waitForFinished(20000));
            const QString text = QString::fromUtf8(p.readAllStandardOutput());
            QVERIFY2(text.contains("A (fit)") && text.contains("B (fit)"), qPrintable(text));
        }

        // TIFF compressed with LZW (compression tag 259, value 5)
        QCOMPARE(tiff_tag(save("f.tif"), 259), 5L);

        // JPEG at quality 95: the IJG luminance table scaled by (200 - 2 * 95) / 100
        const int base[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                              58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                              22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                              77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                              103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
        QList<int> want;
        for (int v : base) want << std::clamp((v * 10 + 50) / 100, 1, 255);
        QList<int> got = jpeg_first_table(save("f.jpg"));
        QCOMPARE(got.size(), 64);
        QCOMPARE(got[0], want[0]);  // the DC entry comes first in either order
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        QCOMPARE(got, want);

        // the right axis' ticks: five horizontal strokes 1.2 pt wide and 5 pt long
        QList<double> ticks = pdf_strokes(pdf, 1.2);
        QCOMPARE(ticks.size(), 5);
        for (double len : ticks) QVERIFY2(qAbs(len - 5.0) < 1e-3, qPrintable(QString::number(len)));
    }

    void the_saved_image_shows_the_plot_and_a_blank_one_before_any_render() {
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        app.fig_w->set_text("4");
        app.fig_h->set_text("3");
        app.dpi_combo->setCurrentText("300");
        QTemporaryDir dir;

        a.dialogs->save_answers << dir.filePath("blank.png");
        app.save_plot();
        QImage blank(dir.filePath("blank.png"));
        QCOMPARE(blank.size(), QSize(1200, 900));
        QCOMPARE(blank.convertToFormat(QImage::Format_RGB32), [] {
            QImage white(1200, 900, QImage::Format_RGB32);
            white.fill(Qt::white);
            return white;
        }());

        app.render_plot();
        a.dialogs->save_answers << dir.filePath("plot.png");
        app.save_plot();
        const QImage plot(dir.filePath("plot.png"));
        QVERIFY(has_color_near(plot, auto_color(0)));
        QVERIFY(has_color_near(plot, auto_color(1)));
    }

    void a_zoomed_view_is_saved_as_shown() {
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        app.render_plot();
        app.fig->xAxis->setRange(20, 30);  // only B's points there, and no A point
        app.fig_w->set_text("4");
        app.fig_h->set_text("3");
        app.dpi_combo->setCurrentText("300");
        QTemporaryDir dir;
        a.dialogs->save_answers << dir.filePath("zoom.png");
        app.save_plot();
        QCOMPARE(app.fig->xAxis->range(), QCPRange(20, 30));
        const QImage img(dir.filePath("zoom.png"));
        QVERIFY(img.width() == 1200);
        QVERIFY(has_color_near(img, auto_color(0)));  // A's band and curve run through
    }

    void failures_leave_no_file_and_say_why() {
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        app.render_plot();
        QTemporaryDir dir;
        const QString bmp = dir.filePath("plot.bmp"), missing = dir.filePath("missing/plot.png");
        struct Case {
            QString path, height, reason;
        };
        const Case cases[] = {
            {bmp, "6", "Could not write " + bmp + ": Format \"bmp\" is not supported"},
            {missing, "6", "Could not write " + missing + ": "},
            {dir.filePath("plot.png"), "tall",
             "Could not write " + dir.filePath("plot.png") + ": Figure height is not a number"},
        };
        for (const Case& c : cases) {
            a.dialogs->clear_messages();
            app.fig_h->set_text(c.height);
            a.dialogs->save_answers << c.path;
            QVERIFY(click(app.tab_plot, "Save Plot..."));
            QVERIFY(!QFile::exists(c.path));
            QCOMPARE(a.dialogs->errors.size(), 1);
            QVERIFY2(a.dialogs->errors[0].startsWith(c.reason), qPrintable(a.dialogs->errors[0]));
            QVERIFY(a.dialogs->errors[0].size() > c.reason.size());  // a reason follows
        }
        // the 3D window's save says the same
        app.fig_h->set_text("6");
        app.open_3d_plot();
        auto windows = app.findChildren<Plot3DWindow*>();
        QCOMPARE(windows.size(), 1);
        a.dialogs->clear_messages();
        a.dialogs->save_answers << bmp;
        windows[0]->save_button()->click();
        QCOMPARE(a.dialogs->errors.size(), 1);
        QVERIFY(a.dialogs->errors[0].startsWith(cases[0].reason));
        QVERIFY(!QFile::exists(bmp));

        // cancelling writes nothing and says nothing
        a.dialogs->clear_messages();
        QVERIFY(click(app.tab_plot, "Save Plot..."));
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
        QCOMPARE(a.dialogs->messages(), 0);
    }

    void a_save_runs_under_the_busy_cursor() {
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        app.render_plot();
        QTemporaryDir dir;
        std::optional<Qt::CursorShape> while_saving;
        connect(app.fig, &QCustomPlot::afterLayout, this, [&] {
            if (const QCursor* c = QApplication::overrideCursor()) while_saving = c->shape();
        });
        a.dialogs->save_answers << dir.filePath("busy.png");
        app.save_plot();
        QCOMPARE(while_saving, std::optional<Qt::CursorShape>(Qt::WaitCursor));
        QVERIFY(!QApplication::overrideCursor());
        // a failed save gives the normal cursor back too
        a.dialogs->save_answers << dir.filePath("busy.bmp");
        app.save_plot();
        QCOMPARE(a.dialogs->errors.size(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }

    void an_existing_file_survives_a_failed_save() {
        QTemporaryDir dir;
        const QString path = write_file(dir, "keep.png", "old bytes");
        bool threw = false;
        try {
            save_figure(path, 8, 6, 600, [](QCPPainter&, const QSize&) {
                throw std::runtime_error("painter broke");
            });
        } catch (const std::runtime_error&) {
            threw = true;
        }
        QVERIFY(threw);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old bytes"));
        // a size no image can hold is refused, not attempted
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            save_figure(dir.filePath("huge.png"), 400, 400, 600, [](QCPPainter&, const QSize&) {}));
        QVERIFY(!QFile::exists(dir.filePath("huge.png")));
    }
};

QTEST_MAIN(TestPlotSave)
#include "tst_plot_save.moc"
