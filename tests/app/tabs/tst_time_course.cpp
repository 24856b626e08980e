// The Analysis tab on tables with and without a time column: the "Time column:" and "Analyse:"
// selectors, the summary of every group (R's values, tests/cli/fixtures/fish_time_course.R),
// the comparisons and ratios at each reading, the lethal-time words and note, and the report.

#include <qcustomplot.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include "app/plot/plot_figure.h"
#include "app/shell/tovarin_app.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

const QString FISH = QStringLiteral(TOVARIN_SOURCE_DIR "/tests/cli/fixtures/fish_time_course.csv");
const QString DOT = QString::fromUtf8(" \u00b7 ");

}  // namespace

class TestTimeCourse : public QObject {
    Q_OBJECT
  private slots:
    void three_shapes_data();
    void three_shapes();
    void comparisons_and_ratios_at_each_reading();
    void toxicity_curve_and_time_axis();
};

void TestTimeCourse::three_shapes_data() {
    QTest::addColumn<bool>("time_file");
    QTest::addColumn<QString>("analyse");  // empty: the selector left as it is
    QTest::addColumn<QString>("time_choice");
    QTest::addColumn<QString>("lethal_heading");
    QTest::addColumn<QStringList>("first_rows");  // label and LC50 (LT50) cell, R's values
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("note");
    QTest::newRow("no time column")
        << false << QString() << QString("none") << QString("LC50 (95% CI)")
        << QStringList{"A", "B"} << 2 << false;
    QTest::newRow("LC at every reading")
        << true << QString() << QString("time (h)") << QString("LC50 (95% CI)")
        << QStringList{"Female" + DOT + "24 h", QString::fromUtf8("16.71 (9.834\u201328.39)"),
                       "Male" + DOT + "24 h"}
        << 8 << false;
    QTest::newRow("LT at every dose")
        << true << QString("Time to effect at each concentration (LT)") << QString("time (h)")
        << QString("LT50 (95% CI)")
        << QStringList{"Female" + DOT + "dose 1", QString::fromUtf8("197 (35.73\u20131086)"),
                       "Male" + DOT + "dose 1"}
        << 10 << true;
}

void TestTimeCourse::three_shapes() {
    QFETCH(bool, time_file);
    QFETCH(QString, analyse);
    QFETCH(QString, time_choice);
    QFETCH(QString, lethal_heading);
    QFETCH(QStringList, first_rows);
    QFETCH(int, rows);
    QFETCH(bool, note);
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    QCOMPARE(a.time_combo->currentText(), QString("none"));
    QVERIFY(!a.analyse_combo->isEnabled());
    h.load_csv(time_file ? FISH
                         : write_file(dir, "plain.csv",
                                      "treatment,dose,n,dead\nA,1,10,1\nA,2,10,3\nA,4,10,6\n"
                                      "A,8,10,9\nB,1,10,0\nB,2,10,2\nB,4,10,5\nB,8,10,8\n"));
    QCOMPARE(a.time_combo->currentText(), time_choice);
    QCOMPARE(a.analyse_combo->currentText(), QString("Concentration at each time (LC)"));
    QCOMPARE(a.analyse_combo->isEnabled(), time_file);
    if (!analyse.isEmpty()) a.analyse_combo->setCurrentText(analyse);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(a.tox_tree->row_count(), rows);
    QCOMPARE(headings_of(a.tox_tree)[7], lethal_heading);
    QCOMPARE(row_texts(a.tox_tree, 0)[0], first_rows[0]);
    if (time_file) {
        QCOMPARE(row_texts(a.tox_tree, 0)[7], first_rows[1]);
        QCOMPARE(row_texts(a.tox_tree, 1)[0], first_rows[2]);
    } else {
        QCOMPARE(row_texts(a.tox_tree, 1)[0], first_rows[1]);
    }
    QCOMPARE(a.lbl_interpretation->text().contains(
                 "limits assume independent groups at each time; the same cohort was observed "
                 "repeatedly"),
             note);
    // the reference is a treatment, taken at every reading
    QCOMPARE(a.ref_combo->itemText(0), time_file ? QString("Female") : QString("A"));

    // the report: one section per reading (dose), in its order
    const QString pdf = dir.filePath("r.pdf");
    h.dialogs->save_answers << pdf;
    a.export_pdf();
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(QFile::exists(pdf));
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    if (!p.waitForFinished() || p.exitCode() != 0)
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    const QString section = !time_file ? QString()
                            : note     ? QString("Dose: 1")
                                       : QString("Reading: 24 h");
    if (!section.isEmpty()) QVERIFY(text.contains(section));
    QCOMPARE(text.contains("Log10(time)"), note);
    QCOMPARE(text.contains("Log10(dose)"), !note);
    QCOMPARE(text.contains("Treatment: " + first_rows[0]), true);

    // back to "none": the same table analysed as one reading's
    if (time_file) {
        a.time_combo->setCurrentText("none");
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QCOMPARE(a.tox_tree->row_count(), 2);
        QCOMPARE(row_texts(a.tox_tree, 0)[0], QString("Female"));
        QCOMPARE(headings_of(a.tox_tree)[7], QString("LC50 (95% CI)"));
        QVERIFY(!a.lbl_interpretation->text().contains("Note:"));
    }
}

void TestTimeCourse::comparisons_and_ratios_at_each_reading() {
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(FISH);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QList<QStringList> cmp = rows_of(a.cmp_tree);
    QCOMPARE(cmp.size(), 8);  // two tests at each of four readings
    QCOMPARE(cmp[0][0], QString("24 h: Parallelism (equal slopes)"));
    QCOMPARE(cmp[7][0], QString("96 h: Equality (coincident curves)"));
    a.lcx_entry->setText("50");
    a.ref_combo->setCurrentText("Male");
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QList<QStringList> rat = rows_of(a.rat_tree);
    QCOMPARE(rat.size(), 4);
    QCOMPARE(rat[0][1], "Male" + DOT + "24 h");
    QCOMPARE(rat[0][2], "Female" + DOT + "24 h");
    QCOMPARE(rat[3][1], "Male" + DOT + "96 h");
}

void TestTimeCourse::toxicity_curve_and_time_axis() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    QVERIFY(!a.xaxis_combo->isEnabled());
    QVERIFY(a.xaxis_box->isHidden());
    h.load_csv(FISH);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(a.xaxis_combo->isEnabled());
    QVERIFY(!a.xaxis_box->isHidden());
    a.xaxis_combo->setCurrentText("time");
    a.render_plot();
    QCOMPARE(h.dialogs->messages(), 0);
    // one line per treatment through its LC50 at each reading (R's values)
    QCOMPARE(a.fig->graphCount(), 2);
    const QCPGraph* female = a.fig->graph(0);
    QCOMPARE(female->name(), QString("Female"));
    QCOMPARE(female->dataCount(), 4);
    const double lc50[] = {16.708754300227298, 9.1151887488126881, 5.4842511901011255,
                           3.6405029620632141};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(female->data()->at(i)->key, 24.0 * (i + 1));
        QVERIFY(std::abs(female->data()->at(i)->value - lc50[i]) < 1e-6 * lc50[i]);
    }
    QCOMPARE(a.fig->xAxis->label(), QString("Time (h)"));
    QCOMPARE(a.fig->yAxis->label(), QString("LC50"));
    // saved like the other figures
    const QString png = dir.filePath("curve.png");
    h.dialogs->save_answers << png;
    a.save_plot();
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(QFileInfo(png).size() > 0);

    // the lethal times: the dose-mortality figure on a time axis
    a.analyse_combo->setCurrentText("Time to effect at each concentration (LT)");
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(!a.xaxis_combo->isEnabled());
    QVERIFY(a.xaxis_box->isHidden());
    a.render_plot();
    QCOMPARE(a.fig->xAxis->label(), QString("Time (h)"));
    QVERIFY(a.fig->graphCount() > 2);
}

QTEST_MAIN(TestTimeCourse)
#include "tst_time_course.moc"
