// The Analysis tab on tables with and without a time column: the "Time column:" and "Analyse:"
// selectors, the summary of every group (R's values, tests/cli/fixtures/fish_time_course.R),
// the comparisons and ratios at each reading, the lethal-time words and note, and the report.

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTreeWidget>
#include <QtTest>

#include "app/plot/plot_figure.h"
#include "app/plot3d/plot3d_canvas.h"
#include "app/shell/tovarin_app.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

const QString FISH = QStringLiteral(TOVARIN_SOURCE_DIR "/tests/cli/fixtures/fish_time_course.csv");
const QString DOT = QString::fromUtf8(" \u00b7 ");

// What a tool prints on its standard output; empty when it cannot run.
QString tool_output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestTimeCourse : public QObject {
    Q_OBJECT
  private slots:
    void three_shapes_data();
    void three_shapes();
    void comparisons_and_ratios_at_each_reading();
    void toxicity_curve_and_time_axis();
    void exports_of_each_shape_data();
    void exports_of_each_shape();
    void axes_name_the_study_unit_data();
    void axes_name_the_study_unit();
    void analysis_choices_data();
    void analysis_choices();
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

void TestTimeCourse::exports_of_each_shape_data() {
    QTest::addColumn<QString>("analyse");
    QTest::addColumn<QString>("table_sheet");  // the numeric sheet of every level
    QTest::addColumn<QString>("first_group");
    QTest::addColumn<QString>("first_at");      // its reading (dose), a number cell
    QTest::addColumn<QStringList>("sections");  // the report's headings, in order
    QTest::addColumn<QString>("figure_axis");
    QTest::newRow("LC at every reading")
        << QString("Concentration at each time (LC)") << QString("LC table")
        << QString("Female" + DOT + "24 h") << QString("24")
        << QStringList{"Reading: 24 h", "Reading: 48 h", "Reading: 72 h", "Reading: 96 h"}
        << QString("Dose (log10 scale)");
    QTest::newRow("LT at every dose")
        << QString("Time to effect at each concentration (LT)") << QString("LT table")
        << QString("Female" + DOT + "dose 1") << QString("1")
        << QStringList{"Dose: 1", "limits assume independent groups at each time", "Dose: 2.2",
                       "Dose: 22"}
        << QString("Time (h) (log10 scale)");
}

// A time course's numeric sheets, Word report and the report's choices (observed against
// expected, the figure) from the Export tab, as the command line gives them.
void TestTimeCourse::exports_of_each_shape() {
    QFETCH(QString, analyse);
    QFETCH(QString, table_sheet);
    QFETCH(QString, first_group);
    QFETCH(QString, first_at);
    QFETCH(QStringList, sections);
    QFETCH(QString, figure_axis);
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(FISH);
    a.analyse_combo->setCurrentText(analyse);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    a.lcx_entry->setText("50");
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->messages(), 0);

    // the sheets of numbers: every group with its reading (dose)
    a.numeric_sheets_check->setChecked(true);
    const QString xlsx = dir.filePath("t.xlsx");
    h.dialogs->save_answers << xlsx;
    QVERIFY(click(a.tab_export, "Export toxicity table (XLSX)"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QString sheets =
        tool_output("/usr/bin/python3",
                    {"-c",
                     "import sys, openpyxl\n"
                     "wb = openpyxl.load_workbook(sys.argv[1])\n"
                     "print('|'.join(wb.sheetnames))\n"
                     "e = wb['Estimates']\n"
                     "print(e.cell(2, 1).value, e.cell(2, 2).value, e.cell(2, 2).data_type)\n"
                     "print(wb['Ratios'].max_row - 1)",
                     xlsx});
    if (!sheets.isEmpty()) {
        const QStringList lines = sheets.trimmed().split('\n');
        QCOMPARE(lines[0],
                 "Toxicity|About|Estimates|" + table_sheet + "|Comparisons|Ratios|Observed");
        QCOMPARE(lines[1], first_group + " " + first_at + " n");
        QCOMPARE(lines[2], QString::number(a.time_run->strata.size()));  // a ratio per reading
    }

    // the Word report: one section per reading (dose)
    const QString docx = dir.filePath("r.docx");
    h.dialogs->save_answers << docx;
    QVERIFY(click(a.tab_export, "Generate Word Report"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QString paragraphs = tool_output(
        "/usr/bin/python3", {"-c",
                             "import sys, docx\n"
                             "for p in docx.Document(sys.argv[1]).paragraphs: print(p.text)",
                             docx});
    if (!paragraphs.isEmpty()) {
        qsizetype at = 0;
        for (const QString& section : sections) {
            at = paragraphs.indexOf(section, at);
            QVERIFY2(at >= 0, qPrintable(section));
        }
        QVERIFY(paragraphs.contains("Treatment: " + first_group));
    }

    // the PDF report with the observed groups and the figure of each section
    a.observed_check->setChecked(true);
    a.plot_check->setChecked(true);
    const QString pdf = dir.filePath("r.pdf");
    h.dialogs->save_answers << pdf;
    QVERIFY(click(a.tab_export, "Export PDF report"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QString text = tool_output("pdftotext", {pdf, "-"});
    if (text.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    QCOMPARE(text.count("Observed vs Expected"), static_cast<int>(2 * a.time_run->strata.size()));
    QCOMPARE(text.count(figure_axis), static_cast<int>(a.time_run->strata.size()));
}

void TestTimeCourse::axes_name_the_study_unit_data() {
    QTest::addColumn<bool>("time_file");
    QTest::addColumn<QString>("analyse");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("lethal_heading");  // the summary's
    QTest::addColumn<QString>("dose_axis");       // the dose-mortality figure's, on log10 doses
    QTest::addColumn<QString>("curve_value");     // the toxicity curve's value axis; empty: none
    const QString lc = "Concentration at each time (LC)";
    const QString lt = "Time to effect at each concentration (LT)";
    const QString ug = QString::fromUtf8("\u00b5g/L");
    QTest::newRow("no unit") << false << lc << QString() << QString("LC50 (95% CI)")
                             << QString("Dose (log10 scale)") << QString();
    QTest::newRow("a unit") << false << lc << QString("mg/L") << QString("LC50 (mg/L) (95% CI)")
                            << QString("Dose (mg/L) (log10 scale)") << QString();
    QTest::newRow("readings, no unit") << true << lc << QString() << QString("LC50 (95% CI)")
                                       << QString("Dose (log10 scale)") << QString("LC50");
    QTest::newRow("readings, a unit") << true << lc << ug << "LC50 (" + ug + ") (95% CI)"
                                      << "Dose (" + ug + ") (log10 scale)"
                                      << "LC50 (" + ug + ")";
    // a lethal time's axis is the time, and its values are no concentrations
    QTest::newRow("lethal times, a unit")
        << true << lt << QString("mg/L") << QString("LT50 (95% CI)")
        << QString("Time (h) (log10 scale)") << QString();
}

// The figures' concentration axes follow the study's unit; without one they read as before.
void TestTimeCourse::axes_name_the_study_unit() {
    QFETCH(bool, time_file);
    QFETCH(QString, analyse);
    QFETCH(QString, unit);
    QFETCH(QString, lethal_heading);
    QFETCH(QString, dose_axis);
    QFETCH(QString, curve_value);
    Harness h;
    TovarinApp& a = *h.app;
    if (time_file) {
        h.load_csv(FISH);
        a.analyse_combo->setCurrentText(analyse);
    } else {
        h.load_csv(FISH);
        a.time_combo->setCurrentText("none");
    }
    a.study_edits[static_cast<std::size_t>(StudyField::Unit)]->setText(unit);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(headings_of(a.tox_tree)[7], lethal_heading);
    a.xscale_combo->setCurrentText("log10");
    a.render_plot();
    QCOMPARE(a.fig->xAxis->label(), dose_axis);
    // the 3D view and the Details window name the dose axis alike
    a.open_3d_plot();
    auto* canvas = a.findChild<Plot3DCanvas*>();
    QVERIFY(canvas);
    QCOMPARE(canvas->scene().dose_label, dose_axis);
    a.show_details();
    auto* details = a.findChild<QWidget*>("details_window");
    QVERIFY(details);
    QCOMPARE(details->findChild<QTreeView*>("details_table")
                 ->model()
                 ->headerData(0, Qt::Horizontal)
                 .toString(),
             QString(dose_axis).remove(" (log10 scale)"));
    if (curve_value.isEmpty()) return;
    a.xaxis_combo->setCurrentText("time");
    a.render_plot();
    QCOMPARE(a.fig->xAxis->label(), QString("Time (h)"));
    QCOMPARE(a.fig->yAxis->label(), curve_value);
}

void TestTimeCourse::analysis_choices_data() {
    QTest::addColumn<QString>("estimation");  // a part of the selectors' item texts; empty: as is
    QTest::addColumn<QString>("limits");
    QTest::addColumn<QString>("confidence");
    QTest::addColumn<QString>("guideline");
    QTest::addColumn<QString>("lethal_heading");
    QTest::addColumn<QString>("last_heading");  // of the held summary
    QTest::addColumn<int>("ratios");            // rows after "Compute Ratios" at LC50
    QTest::addColumn<QString>("ratio_method");
    QTest::newRow("defaults") << QString() << QString() << QString() << QString()
                              << QString("LC50 (95% CI)") << QString("GOF") << 4
                              << QString("Fieller (parallel)");
    QTest::newRow("confidence 99")
        << QString() << QString() << QString("99") << QString() << QString("LC50 (99% CI)")
        << QString("GOF") << 4 << QString("Fieller (parallel)");
    QTest::newRow("guideline") << QString() << QString() << QString() << QString("OECD")
                               << QString("LC50 (95% CI)") << QString("Control validity") << 4
                               << QString("Fieller (parallel)");
    QTest::newRow("profile limits")
        << QString() << QString("Profile") << QString() << QString() << QString("LC50 (95% CI)")
        << QString("GOF") << 4 << QString("Profile (parallel)");
    // at 24 h one treatment has no Spearman–Kärber estimate; the other readings' ratios come
    // from the estimates without lines
    QTest::newRow("Spearman-Karber")
        << QString::fromUtf8("Spearman") << QString() << QString() << QString()
        << QString("LC50 (95% CI)") << QString("Method") << 3 << QString("Delta (log10 LC50)");
}

// The Analysis tab's choices with a time course: each reaches every reading's analysis, and
// the ratios at each reading follow from what its treatments hold.
void TestTimeCourse::analysis_choices() {
    QFETCH(QString, estimation);
    QFETCH(QString, limits);
    QFETCH(QString, confidence);
    QFETCH(QString, guideline);
    QFETCH(QString, lethal_heading);
    QFETCH(QString, last_heading);
    QFETCH(int, ratios);
    QFETCH(QString, ratio_method);
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(FISH);
    const auto choose = [](QComboBox* box, const QString& part) {
        if (part.isEmpty()) return;
        const int at = box->findText(part, Qt::MatchContains);
        QVERIFY2(at >= 0, qPrintable(part));
        box->setCurrentIndex(at);
    };
    choose(a.estimation_combo, estimation);
    choose(a.limits_combo, limits);
    choose(a.guideline_combo, guideline);
    if (!estimation.isEmpty()) choose(a.on_failure_combo, "Report it and go on");
    if (!confidence.isEmpty()) a.confidence_combo->setCurrentText(confidence);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    h.dialogs->clear_messages();
    QCOMPARE(headings_of(a.tox_tree)[7], lethal_heading);
    // the held summary (the window's table keeps its twelve columns)
    QCOMPARE(QString::fromStdString(cell_text(a.tox_df.columns.back().name)), last_heading);
    a.lcx_entry->setText("50");
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QList<QStringList> rat = rows_of(a.rat_tree);
    QCOMPARE(rat.size(), ratios);
    for (const QStringList& row : rat) QCOMPARE(row[5], ratio_method);
}

QTEST_MAIN(TestTimeCourse)
#include "tst_time_course.moc"
