// The comparison and ratio panels of the Analysis tab. Reference values: R 4 glm (binomial,
// probit), tests/app/fixtures/ratio_reference.R on parallel.csv and unequal.csv.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

#include "app/tabs/elided_label.h"
#include "app/tabs/table_view_format.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

const QString kTip = QString::fromUtf8(
    "\n\nTip: ensure dose, n, dead are numeric and there are \u2265"
    "2 treatments with \u2265"
    "2 distinct doses each.");
const QString kFieller = "Fieller (parallel)";
const QString kFiellerNote = QString::fromUtf8(
    "Parallelism accepted (p\u2265"
    "0.05)");
const QString kDelta = "Delta (general)";
const QString kDeltaNote = QString::fromUtf8("Slopes unequal \u2014 ratio depends on LCx");
const QChar kDash(0x2013);

QStringList ratio_labels(const ResultTable* t) {
    QStringList out;
    for (const QStringList& r : rows_of(t)) out << r[0];
    return out;
}

struct Analysed : Harness {
    explicit Analysed(const QString& csv) {
        load_csv(fixture(csv));
        click(app->tab_analyze, "Run Probit Analysis");
    }
};

}  // namespace

class TestAnalysisRatios : public QObject {
    Q_OBJECT
  private slots:
    void fieller_when_slopes_parallel();
    void delta_when_slopes_differ();
    void chosen_reference();
    void lcx_entry_data();
    void lcx_entry();
    void comparison_failure_keeps_held_fit();
    void ratio_failure_keeps_held_table();
    void failed_comparison_stops_ratios_silently();
    void empty_ratio_table_shows_placeholder();
    void new_comparison_leaves_ratios_on_view();
    void ratio_cell_texts_data();
    void ratio_cell_texts();
    void comparison_decision();
    void missing_limits_say_why();
    void uncorrected_treatment_says_so();
    void controls_line_never_widens_the_window();
    void unreadable_lcx_entry_is_said();
    void estimated_natural_mortality_on_the_controls_line();
    void bootstrap_limits_name_their_method_data();
    void bootstrap_limits_name_their_method();
};

void TestAnalysisRatios::fieller_when_slopes_parallel() {
    Analysed h("parallel.csv");
    TovarinApp& a = *h.app;
    // Ratios first: the comparison runs on the way and fills its table.
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(
        rows_of(a.cmp_tree),
        (QList<QStringList>{{"Parallelism (equal slopes)", "1", "1.0020", "0.3168", "Accept"},
                            {"Equality (coincident curves)", "2", "18.0622", "0.0001", "Reject"}}));
    const QStringList fieller = {"A",      "B",         "1.985", "1.438" + QString(kDash) + "2.773",
                                 kFieller, kFiellerNote};
    QCOMPARE(rows_of(a.rat_tree),
             (QList<QStringList>{QStringList{"LC50"} + fieller, QStringList{"LC90"} + fieller}));
    QVERIFY(a.combo);
    QVERIFY(a.ratios_df && a.ratios_df->size() == 2);
    QCOMPARE(alignment_of(a.rat_tree, 1, 4), int(Qt::AlignCenter));
}

void TestAnalysisRatios::delta_when_slopes_differ() {
    Analysed h("unequal.csv");
    TovarinApp& a = *h.app;
    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    QCOMPARE(rows_of(a.cmp_tree),
             (QList<QStringList>{
                 {"Parallelism (equal slopes)", "1", "44.1231", "<0.0001", "Reject"},
                 {"Equality (coincident curves)", "2", "54.5049", "<0.0001", "Reject"}}));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(rows_of(a.rat_tree),
             (QList<QStringList>{{"LC50", "A", "B", "1.919", "1.267" + QString(kDash) + "2.908",
                                  kDelta, kDeltaNote},
                                 {"LC90", "A", "B", "0.3085", "0.1309" + QString(kDash) + "0.7272",
                                  kDelta, kDeltaNote}}));
}

void TestAnalysisRatios::chosen_reference() {
    Analysed h("parallel.csv");
    TovarinApp& a = *h.app;
    a.ref_combo->setCurrentText("B");
    a.lcx_entry->setText("50");
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    // Swapping the reference inverts the Fieller ratio and its limits: LC(A) / LC(B).
    QCOMPARE(rows_of(a.rat_tree),
             (QList<QStringList>{{"LC50", "B", "A", "0.5037", "0.3607" + QString(kDash) + "0.6955",
                                  kFieller, kFiellerNote}}));
}

void TestAnalysisRatios::lcx_entry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("unreadable") << "abc" << QStringList{"LC50", "LC90"};
    QTest::newRow("empty") << "" << QStringList{"LC50", "LC90"};
    QTest::newRow("percent and fraction") << "95, 0.1" << QStringList{"LC10", "LC95"};
    QTest::newRow("comma splits") << "12,5" << QStringList{"LC5", "LC12"};
}

void TestAnalysisRatios::lcx_entry() {
    QFETCH(QString, entry);
    QFETCH(QStringList, labels);
    Analysed h("unequal.csv");
    h.app->lcx_entry->setText(entry);
    QVERIFY(click(h.app->tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(ratio_labels(h.app->rat_tree), labels);
}

void TestAnalysisRatios::comparison_failure_keeps_held_fit() {
    Analysed h("parallel.csv");
    TovarinApp& a = *h.app;
    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    const auto shown = rows_of(a.cmp_tree);
    const double D = a.combo->tests->parallelism.D;
    // a cleaned table that lost a column makes the joint fit fail
    DoseTable broken;
    for (const Column& c : a.df_parsed->columns)
        if (c.name_text() != std::optional<std::string>("n")) broken.add_column(c);
    a.df_parsed = std::make_shared<const DoseTable>(std::move(broken));

    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    QCOMPARE(h.dialogs->errors.size(), 1);
    const QString err = h.dialogs->errors[0];
    QVERIFY2(err.startsWith("Comparisons failed:\n") && err.endsWith(kTip), qPrintable(err));
    QVERIFY(err.size() > QString("Comparisons failed:\n").size() + kTip.size());
    QCOMPARE(rows_of(a.cmp_tree), shown);
    QVERIFY(a.combo && a.combo->tests->parallelism.D == D);
}

void TestAnalysisRatios::ratio_failure_keeps_held_table() {
    Analysed h("parallel.csv");
    TovarinApp& a = *h.app;
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    const auto shown = rows_of(a.rat_tree);
    // a joint fit without the common slope cannot give ratios
    for (std::string& name : a.combo->models.at("parallel").fit.columns)
        if (name == "log10dose") name = "slope";
    a.lcx_entry->setText("10");

    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->errors.size(), 1);
    QVERIFY2(h.dialogs->errors[0].startsWith("Ratios failed: ") &&
                 h.dialogs->errors[0].size() > QString("Ratios failed: ").size(),
             qPrintable(h.dialogs->errors[0]));
    QCOMPARE(rows_of(a.rat_tree), shown);
    QVERIFY(a.ratios_df && a.ratios_df->size() == 2 && a.ratios_df->front().lcx == 50);
}

void TestAnalysisRatios::failed_comparison_stops_ratios_silently() {
    Analysed h("parallel.csv");
    TovarinApp& a = *h.app;
    DoseTable broken;
    for (const Column& c : a.df_parsed->columns)
        if (c.name_text() != std::optional<std::string>("dead")) broken.add_column(c);
    a.df_parsed = std::make_shared<const DoseTable>(std::move(broken));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->errors.size(), 1);
    QVERIFY(h.dialogs->errors[0].startsWith("Comparisons failed:\n"));
    QVERIFY(!a.combo && !a.ratios_df);
    QCOMPARE(a.rat_tree->row_count(), 0);
}

void TestAnalysisRatios::empty_ratio_table_shows_placeholder() {
    Analysed h("parallel.csv");
    TovarinApp& a = *h.app;
    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    a.combo->models.clear();  // no parallel model: nothing to compare
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(rows_of(a.rat_tree),
             (QList<QStringList>{{"NA", "NA", "NA", "NA", "NA", "NA", "Load data"}}));
    QVERIFY(a.ratios_df && a.ratios_df->empty());
}

void TestAnalysisRatios::new_comparison_leaves_ratios_on_view() {
    Analysed h("unequal.csv");
    TovarinApp& a = *h.app;
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    const auto shown = rows_of(a.rat_tree);
    a.g_adjust_check->setChecked(false);
    a.cmp_tree->clear();
    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(a.cmp_tree->row_count(), 2);
    QCOMPARE(rows_of(a.rat_tree), shown);
    QVERIFY(a.ratios_df && a.ratios_df->size() == 2);
}

void TestAnalysisRatios::ratio_cell_texts_data() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<QString>("ratio_text");
    QTest::addColumn<QString>("ci_text");
    QTest::newRow("finite") << 2.0 << 0.0000123456 << 123456.7 << "2"
                            << "1.235e-05" + QString(kDash) + "1.235e+05";
    QTest::newRow("nan limit") << 0.5 << nan << 1.0 << "0.5"
                               << "NA";
    QTest::newRow("infinite ratio") << inf << 1.0 << inf << "NA"
                                    << "NA";
    QTest::newRow("nan ratio") << nan << 1.0 << 2.0 << "NA"
                               << "1" + QString(kDash) + "2";
}

void TestAnalysisRatios::ratio_cell_texts() {
    QFETCH(double, ratio);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(QString, ratio_text);
    QFETCH(QString, ci_text);
    RatioRow row{5, "ctl", "neem", ratio, lo, hi, METHOD_DELTA, NOTE_DELTA, ""};
    QCOMPARE(ratio_row_texts(row),
             (QStringList{"LC5", "ctl", "neem", ratio_text, ci_text, kDelta, kDeltaNote}));
}

void TestAnalysisRatios::comparison_decision() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QCOMPARE(comparison_row_texts("T", LrtTest{1, 3.841, 0.05}),
             (QStringList{"T", "1", "3.8410", "0.0500", "Accept"}));
    QCOMPARE(comparison_row_texts("T", LrtTest{0, nan, nan}),
             (QStringList{"T", "0", "nan", "NA", "Reject"}));
    QCOMPARE(comparison_row_texts("T", LrtTest{2, 0.0, 0.0499}),
             (QStringList{"T", "2", "0.0000", "0.0499", "Reject"}));
}

void TestAnalysisRatios::missing_limits_say_why() {
    // weak_slope.csv: the common slope is not significant (tests/engine/fixtures/
    // limits_notes_reference.R, "weak_slope"; R: g = 1.407)
    Analysed h("weak_slope.csv");
    TovarinApp& a = *h.app;
    QCOMPARE(a.tox_tree->tool_tip(0, 7),
             QString("slope not significant (p = 0.23): LC not estimable"));
    QCOMPARE(a.tox_tree->tool_tip(0, 0), QString());
    a.lcx_entry->setText("50");
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    const QString why = "slope not significant: Fieller limits unbounded (g = 1.41)";
    QCOMPARE(rows_of(a.rat_tree), (QList<QStringList>{{"LC50", "A", "B", "0.1426", "NA", kFieller,
                                                       kFiellerNote + "; " + why}}));
    QCOMPARE(a.rat_tree->tool_tip(0, 4), why);

    // fiducial limits that do not exist read NA, the reason in the tooltip
    a.limits_combo->setCurrentText("Fiducial (Finney)");
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(rows_of(a.tox_tree)[0][7], "3.781 (NA" + QString(kDash) + "NA)");
    QCOMPARE(a.tox_tree->tool_tip(0, 8),
             QString::fromUtf8("g = 2.68 \u2265 1: slope not significant at 95 %"));
}

void TestAnalysisRatios::uncorrected_treatment_says_so() {
    // no_control.csv: own controls for A (5 of 50), none for B
    Analysed h("no_control.csv");
    TovarinApp& a = *h.app;
    const QString note = "no control group: not corrected";
    // "Ignore": the controls are reported, nothing else is said
    QCOMPARE(a.tox_tree->tool_tip(1, 0), QString());
    QCOMPARE(a.lbl_controls->text(), QString("Controls: A 5/50 (10.0 %)"));

    a.natural_combo->setCurrentText("Abbott (from controls)");
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(a.tox_tree->tool_tip(0, 0), QString());
    QCOMPARE(a.tox_tree->tool_tip(1, 0), note);
    QCOMPARE(a.lbl_controls->text(), "Controls: A 5/50 (10.0 %); B: " + note);
    a.lcx_entry->setText("50");
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QStringList row = rows_of(a.rat_tree).at(0);
    QVERIFY2(row[6].endsWith("; B: " + note), qPrintable(row[6]));
    QCOMPARE(a.rat_tree->tool_tip(0, 3), "B: " + note);
    QCOMPARE(a.rat_tree->tool_tip(0, 6), "B: " + note);
    QCOMPARE(a.rat_tree->tool_tip(0, 4), QString());  // the limits are there
}

// `count` treatments T001.. on five doses; with `own`, each with its own control row (2 of
// 50), else three shared control rows, 11 of 150 dead.
QByteArray treatments_with_controls(int count, bool own) {
    QByteArray csv = "treatment,dose,n,dead\n";
    const int dead[5] = {3, 6, 10, 14, 17};
    for (int t = 1; t <= count; ++t) {
        const QByteArray label = QStringLiteral("T%1").arg(t, 3, 10, QLatin1Char('0')).toUtf8();
        for (int k = 0; k < 5; ++k)
            csv += label + "," + QByteArray::number(1 << k) + ",20," +
                   QByteArray::number(dead[k] + t % 2) + "\n";
        if (own) csv += label + ",0,50,2\n";
    }
    if (!own) csv += "control,0,50,4\ncontrol,0,50,3\ncontrol,0,50,4\n";
    return csv;
}

void TestAnalysisRatios::controls_line_never_widens_the_window() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    auto* line = qobject_cast<ElidedLabel*>(a.lbl_controls);
    QVERIFY(line);
    a.notebook->setCurrentWidget(a.tab_analyze);  // the results in view, as after a run
    auto minimum_width = [&] {
        QTest::qWait(50);  // the layout requests reach the window
        return a.minimumSizeHint().width();
    };
    const int before = minimum_width();
    const int width = a.width();

    // one group shared by eight treatments: said once
    h.load_csv(write_file(dir, "shared.csv", treatments_with_controls(8, false)));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QString shared = "Controls (shared by all treatments): 11/150 (7.3 %)";
    QCOMPARE(a.lbl_controls->text(), shared);
    QCOMPARE(a.lbl_controls->toolTip(), shared);
    QCOMPARE(minimum_width(), before);

    // 300 own groups: a line of some 5,700 characters, cut to the window's width
    h.load_csv(write_file(dir, "own.csv", treatments_with_controls(300, true)));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QString full = a.lbl_controls->text();
    QVERIFY(full.startsWith("Controls: T001 2/50 (4.0 %); T002 2/50 (4.0 %); "));
    QVERIFY(full.endsWith("; T300 2/50 (4.0 %)"));
    QCOMPARE(a.lbl_controls->toolTip(), full);
    QCOMPARE(minimum_width(), before);
    QCOMPARE(a.width(), width);
    QVERIFY(a.lbl_controls->width() < width);
    const QString shown = line->shown_text();
    QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() < full.size(), qPrintable(shown));
    QVERIFY(a.lbl_controls->fontMetrics().horizontalAdvance(shown) <= a.lbl_controls->width());

    // a run without controls leaves the window as it was
    h.load_csv(fixture("parallel.csv"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(a.lbl_controls->isHidden());
    QCOMPARE(minimum_width(), before);
}

void TestAnalysisRatios::unreadable_lcx_entry_is_said() {
    Analysed h("unequal.csv");
    TovarinApp& a = *h.app;
    a.notebook->setCurrentWidget(a.tab_analyze);
    QVERIFY(!a.lbl_lcx_note->isVisibleTo(a.tab_analyze));
    // Enter in the field computes, as the button does
    a.lcx_entry->setText("10, 50, 99.9, abc");
    QTest::keyClick(a.lcx_entry, Qt::Key_Return);
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(ratio_labels(a.rat_tree), (QStringList{"LC50", "LC90"}));
    const QString note = "LCx entry not readable (\"abc\"): LC50 and LC90 used";
    QCOMPARE(a.lbl_lcx_note->text(), note);
    QCOMPARE(a.lbl_lcx_note->toolTip(), note);
    QVERIFY(a.lbl_lcx_note->isVisibleTo(a.tab_analyze));
    // an entry that reads takes the note away; so does a new run
    a.lcx_entry->setText("25");
    QTest::keyClick(a.lcx_entry, Qt::Key_Enter);
    QCOMPARE(ratio_labels(a.rat_tree), QStringList{"LC25"});
    QVERIFY(!a.lbl_lcx_note->isVisibleTo(a.tab_analyze));
    a.lcx_entry->setText("abc");
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QVERIFY(a.lbl_lcx_note->isVisibleTo(a.tab_analyze));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(!a.lbl_lcx_note->isVisibleTo(a.tab_analyze));
}

void TestAnalysisRatios::estimated_natural_mortality_on_the_controls_line() {
    // one treatment and three control rows; C and its SE from R 4 (binomial probit with
    // P = C + (1 - C) F, by optim), tests/engine/fixtures/natural_mortality_reference.json
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "estimate.csv",
                          "treatment,dose,n,dead\nT,1.25,50,9\nT,2.5,50,13\nT,5,50,18\n"
                          "T,10,50,29\nT,20,50,41\nT,40,50,48\nT,0,50,6\nT,0,50,4\nT,0,40,5\n"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(a.lbl_controls->text(), QString("Controls: T 15/140 (10.7 %)"));
    a.natural_combo->setCurrentText("Estimate (maximum likelihood)");
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QString line = QString::fromUtf8("Controls: T 15/140 (10.7 %), C = 0.1179 \u00b1 0.0274");
    QCOMPARE(a.lbl_controls->text(), line);
    QCOMPARE(a.lbl_controls->toolTip(), line);
}

QTEST_MAIN(TestAnalysisRatios)
#include "tst_analysis_ratios.moc"

void TestAnalysisRatios::bootstrap_limits_name_their_method_data() {
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("lc50_ratio");  // the joint fit's, as under Wald limits
    QTest::newRow("parallel") << "parallel.csv"
                              << "Bootstrap (parallel)" << kFiellerNote << "1.985";
    QTest::newRow("unequal") << "unequal.csv"
                             << "Bootstrap (general)" << kDeltaNote << "1.919";
}

void TestAnalysisRatios::bootstrap_limits_name_their_method() {
    QFETCH(QString, csv);
    QFETCH(QString, method);
    QFETCH(QString, note);
    QFETCH(QString, lc50_ratio);
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(fixture(csv));
    const int at = a.limits_combo->findText("Bootstrap", Qt::MatchStartsWith);
    QVERIFY(at >= 0);
    a.limits_combo->setCurrentIndex(at);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->messages(), 0);
    const QList<QStringList> rows = rows_of(a.rat_tree);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][3], lc50_ratio);
    for (const QStringList& r : rows) {
        QCOMPARE(r[5], method);
        // the seed is the run's time: a few resamples of the steeper line may fail, and the
        // note then counts them after the row's own
        QVERIFY2(r[6] == note || r[6].startsWith(note + "; "), qPrintable(r[6]));
    }
    // the held rows' limits are the resamples' percentiles about the estimate
    for (const RatioRow& r : *a.ratios_df) {
        QVERIFY(r.ci_lo < r.ratio && r.ratio < r.ci_hi);
        QCOMPARE(QString::fromStdString(r.method), method);
    }
}
