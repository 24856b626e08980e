// Figure PDFs with labels in Cyrillic, Chinese and Arabic: Qt's PDF writer embeds subsets of
// the fonts that draw them (DejaVu Sans, and the system's fallback for what it lacks) with a
// map back to Unicode, so the legend reads back with pdftotext and qpdf finds the file clean.
// The 2D figure and the 3D window's figure, which both go through save_figure.

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "app/plot3d/plot3d_window.h"
#include "plot_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

const QStringList LABELS{QStringLiteral("Контроль"), QStringLiteral("对照组"),
                         QStringLiteral("مجموعة")};

QString tool_output(const QString& tool, const QStringList& args, int* status = nullptr) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000)) return {};
    if (status) *status = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A table with one treatment per label, each fitted to its own line.
QByteArray scripts_csv() {
    const int dead[3][4] = {{2, 7, 14, 23}, {1, 4, 9, 17}, {3, 8, 16, 25}};
    QByteArray csv = "treatment,dose,n,dead\n";
    for (int t = 0; t < 3; ++t)
        for (int d = 0; d < 4; ++d)
            csv += LABELS[t].toUtf8() + "," + QByteArray::number(1 << d) + ",30," +
                   QByteArray::number(dead[t][d]) + "\n";
    return csv;
}

void check_pdf(const QString& pdf) {
    const QString text = tool_output("pdftotext", {pdf, "-"});
    for (const QString& label : LABELS) QVERIFY2(text.contains(label), qPrintable(label + text));
    int status = -1;
    const QString check = tool_output("qpdf", {"--check", pdf}, &status);
    QCOMPARE(status, 0);
    QVERIFY2(check.contains("No syntax or stream encoding errors"), qPrintable(check));
    // every font it uses is in the file, with its map to Unicode (Qt names its subsets
    // without a tag, so pdffonts' "sub" column says no), and only in part: the CJK font
    // alone is 16 MB
    QVERIFY(QFileInfo(pdf).size() < 400000);
    const QString fonts = tool_output("pdffonts", {pdf});
    const QStringList lines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY(!lines.isEmpty());
    for (const QString& line : lines)
        QVERIFY2(
            QRegularExpression(R"(\s+yes\s+(yes|no)\s+yes\s+\d+\s+\d+$)").match(line).hasMatch(),
            qPrintable(fonts));
}

}  // namespace

class TestPlotScripts : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        for (const char* tool : {"pdftotext", "pdffonts", "qpdf"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QString(tool) + " is not installed"));
    }

    void figure_pdfs_embed_the_fonts_of_every_label() {
        QTemporaryDir dir;
        Analysed a(write_file(dir, "scripts.csv", scripts_csv()));
        TovarinApp& app = *a.app;
        QCOMPARE(app.results.size(), std::size_t(3));
        app.render_plot();
        const QString plot = dir.filePath("plot.pdf");
        a.dialogs->save_answers << plot;
        app.save_plot();
        check_pdf(plot);

        click(app.tab_plot, "3D Plot...");
        const QList<Plot3DWindow*> windows = app.findChildren<Plot3DWindow*>();
        QCOMPARE(windows.size(), 1);
        const QString plot3d = dir.filePath("plot3d.pdf");
        a.dialogs->save_answers << plot3d;
        windows.first()->save_button()->click();
        check_pdf(plot3d);
        QCOMPARE(a.dialogs->messages(), 0);
    }
};

QTEST_MAIN(TestPlotScripts)
#include "tst_plot_scripts.moc"
