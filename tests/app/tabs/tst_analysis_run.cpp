// The probit run of the Analysis tab: guards, summary, status line, selectors and what
// survives a failed run.

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>

#include "app/shell/tovarin_app.h"
#include "app/tabs/table_view_format.h"
#include "engine/probit/probit.h"
#include "tab_test_support.h"
#include "tests/app/tabs/allocation_cap.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

const QString kOk =
    QString::fromUtf8("Status: analysis completed. \u2705 Model adequately fitted (p > 0.05)");
const QString kLof =
    QString::fromUtf8("Status: analysis completed. \u26a0\ufe0f Lack of fit (p \u2264 0.05)");

// Adequate probit data, and data far from any probit line.
const QByteArray kGoodRows = "1,30,2\n2,30,7\n4,30,14\n8,30,23\n16,30,28\n32,30,30\n";
const QByteArray kBadRows = "1,30,2\n2,30,20\n4,30,5\n8,30,25\n16,30,10\n32,30,30\n";

QByteArray rows_for(const QByteArray& label, const QByteArray& rows) {
    QByteArray out;
    for (const QByteArray& line : rows.split('\n'))
        if (!line.isEmpty()) out += label + "," + line + "\n";
    return out;
}

QList<QStringList> engine_rows(const DoseTable& tox) {
    QList<QStringList> out;
    for (std::size_t r = 0; r < tox.rows(); ++r) {
        QStringList row;
        for (const Column& c : tox.columns) row << QString::fromStdString(cell_text(c.cell(r)));
        out << row;
    }
    return out;
}

}  // namespace

class TestAnalysisRun : public QObject {
    Q_OBJECT
  private slots:
    void widgets_at_start();
    void tables_show_their_rows_data();
    void tables_show_their_rows();
    void tables_share_spare_height();
    void guards_before_any_run();
    void summary_matches_engine();
    void status_holds_for_every_treatment_data();
    void status_holds_for_every_treatment();
    void text_order_of_labels();
    void new_run_discards_comparisons_and_styles();
    void engine_failure_keeps_previous_run();
    void empty_result_keeps_status_and_panels();
    void single_treatment_refuses_comparisons();
    void method_selectors_apply_at_the_next_run();
    void gof_df_selector_follows_the_limits();
    void confidence_and_lc_levels_apply_at_the_next_run();
    void failure_names_its_reason_data();
    void failure_names_its_reason();
    void failed_run_keeps_the_held_study();
    void memory_running_out_names_the_file_and_size();
};

void TestAnalysisRun::widgets_at_start() {
    Harness h;
    TovarinApp& a = *h.app;
    QCOMPARE(a.lbl_status->text(), QString("Status: idle"));
    QCOMPARE(headings_of(a.tox_tree),
             (QStringList{"Treatment", "Observations", "Trials", "Distribution", "LogLik", "DF",
                          QString::fromUtf8("Slope (\u00b1SE)"), "LC50 (95% CI)", "LC90 (95% CI)",
                          QString::fromUtf8("Pearson \u03c7\u00b2 (p)"),
                          QString::fromUtf8("LR \u03c7\u00b2 (p)"), "GOF"}));
    QCOMPARE(headings_of(a.cmp_tree), (QStringList{"Test", "df", "ChiSq", "p", "Decision"}));
    QCOMPARE(headings_of(a.rat_tree),
             (QStringList{"LCx", "Reference", "Target", "Ratio", "CI95", "Method", "Note"}));
    for (int c = 0; c < 12; ++c) QCOMPARE(a.tox_tree->columnWidth(c), 120);
    for (int c = 0; c < 5; ++c) QCOMPARE(a.cmp_tree->columnWidth(c), 140);
    for (int c = 0; c < 7; ++c) QCOMPARE(a.rat_tree->columnWidth(c), 140);
    for (ResultTable* t : {a.tox_tree, a.cmp_tree, a.rat_tree}) {
        QVERIFY(!t->rootIsDecorated());
        QCOMPARE(t->row_count(), 0);
    }
    QCOMPARE(a.lbl_interpretation->text(),
             QString("Interpretation: model is ADEQUATE when Pearson Chi-Square p > 0.05."));
    a.lbl_interpretation->ensurePolished();
    QCOMPARE(a.lbl_interpretation->palette().color(a.lbl_interpretation->foregroundRole()),
             QColor("#1b5e20"));
    a.set_theme_var("Dark");  // the label keeps its own colour in both themes
    a.lbl_interpretation->ensurePolished();
    QCOMPARE(a.lbl_interpretation->palette().color(a.lbl_interpretation->foregroundRole()),
             QColor("#1b5e20"));
    QVERIFY(a.g_adjust_check->isChecked());
    QCOMPARE(a.g_adjust_check->text(), QString("Adjust by heterogeneity (g)"));
    QCOMPARE(a.lcx_entry->text(), QString("50, 90"));
    QCOMPARE(a.lcx_entry->objectName(), QString("lcx_entry"));
    QCOMPARE(a.ref_combo->count(), 0);
    QVERIFY(!a.ref_combo->isEditable());
    // The summary and ratio tables ask for 12 and 8 rows; the comparison table keeps 4.
    QVERIFY(a.tox_tree->sizeHint().height() > a.rat_tree->sizeHint().height());
    QVERIFY(a.rat_tree->sizeHint().height() > a.cmp_tree->sizeHint().height());
    QCOMPARE(a.cmp_tree->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

void TestAnalysisRun::tables_show_their_rows_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::newRow("summary") << 12 << 120 << 12;
    QTest::newRow("comparison") << 5 << 140 << 4;
    QTest::newRow("ratios") << 7 << 140 << 8;
}

void TestAnalysisRun::tables_show_their_rows() {
    QFETCH(int, columns);
    QFETCH(int, width);
    QFETCH(int, rows);
    QStringList names;
    for (int c = 0; c < columns; ++c) names << QString("c%1").arg(c);
    HeadingTable t(names, width, rows);
    t.resize(t.sizeHint());
    t.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t));
    const QStringList cells(columns, QString::fromUtf8("6.31 (4.488\u20138.87)"));
    for (int r = 0; r < rows; ++r) t.add_row(cells);
    QCoreApplication::processEvents();
    QCOMPARE(t.verticalScrollBar()->maximum(), 0);  // all rows in view
    t.add_row(cells);
    QCoreApplication::processEvents();
    QVERIFY(t.verticalScrollBar()->maximum() > 0);  // one more does not fit

    // the result tables, whose cells are read when shown, ask for the same
    std::vector<ResultColumn> held;
    for (const QString& name : names) held.push_back({name, [&cells](int) { return cells[0]; }});
    ResultTable shown(std::move(held), width, rows);
    shown.resize(shown.sizeHint());
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    QCOMPARE(shown.sizeHint(), t.sizeHint());
    shown.show_rows(rows);
    QCoreApplication::processEvents();
    QCOMPARE(shown.verticalScrollBar()->maximum(), 0);
    shown.show_rows(rows + 1);
    QCoreApplication::processEvents();
    QVERIFY(shown.verticalScrollBar()->maximum() > 0);
}

void TestAnalysisRun::tables_share_spare_height() {
    Harness h;
    TovarinApp& a = *h.app;
    a.notebook->setCurrentWidget(a.tab_analyze);
    const int extra = a.tox_tree->sizeHint().height() - a.rat_tree->sizeHint().height();
    QVERIFY(extra > 0);  // 12 rows against 8
    QList<int> tox, rat;
    for (int height : {1100, 1400}) {
        a.resize(1280, height);
        QTest::qWait(20);
        QCOMPARE(a.tox_tree->height() - a.rat_tree->height(), extra);
        tox << a.tox_tree->height();
        rat << a.rat_tree->height();
    }
    QCOMPARE(tox[1] - tox[0], 150);
    QCOMPARE(rat[1] - rat[0], 150);
    QCOMPARE(a.cmp_tree->height(), a.cmp_tree->sizeHint().height());
}

void TestAnalysisRun::guards_before_any_run() {
    Harness h;
    TovarinApp& a = *h.app;
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->warnings, QStringList{"Load data first (Template tab)."});
    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->infos, (QStringList{QString::fromUtf8("Comparisons need \u2265"
                                                              "2 treatments."),
                                            QString::fromUtf8("Ratios need \u2265"
                                                              "2 treatments.")}));
    QVERIFY(h.dialogs->errors.isEmpty());
    QCOMPARE(a.lbl_status->text(), QString("Status: idle"));
    QVERIFY(a.results.empty());
    QVERIFY(!a.combo && !a.ratios_df && !a.tcol);
}

void TestAnalysisRun::summary_matches_engine() {
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(fixture("parallel.csv"));
    QVERIFY(a.df);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);

    const ProbitRun expected = compute_probit_glm(*a.df);
    QCOMPARE(rows_of(a.tox_tree), engine_rows(expected.tox_df));
    QCOMPARE(a.tox_tree->row_count(), 2);
    QCOMPARE(alignment_of(a.tox_tree, 0, 3), int(Qt::AlignCenter));
    QCOMPARE(engine_rows(a.tox_df), engine_rows(expected.tox_df));
    QCOMPARE(a.results.size(), std::size_t{2});
    QVERIFY(a.tcol && *a.tcol == expected.tcol);
    QVERIFY(a.df_parsed && a.df_parsed->rows() == expected.df_parsed->rows());
    QCOMPARE(a.style_map.size(), std::size_t{2});
    const bool all_fit = std::all_of(a.results.begin(), a.results.end(),
                                     [](const auto& e) { return e.second.fit_ok; });
    QCOMPARE(a.lbl_status->text(), all_fit ? kOk : kLof);
    QCOMPARE(combo_items(a.ref_combo), (QStringList{"A", "B", "All pairs"}));
    QCOMPARE(a.ref_combo->currentText(), QString("A"));
}

void TestAnalysisRun::status_holds_for_every_treatment_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("gof");
    // adequate only when every treatment fits, whichever sorts first
    QTest::newRow("all adequate") << rows_for("A", kGoodRows) + rows_for("B", kGoodRows) << kOk
                                  << QStringList{"OK", "OK"};
    QTest::newRow("adequate first") << rows_for("A", kGoodRows) + rows_for("B", kBadRows) << kLof
                                    << QStringList{"OK", "Lack of fit"};
    QTest::newRow("lack of fit first") << rows_for("A", kBadRows) + rows_for("B", kGoodRows) << kLof
                                       << QStringList{"Lack of fit", "OK"};
}

void TestAnalysisRun::status_holds_for_every_treatment() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, status);
    QFETCH(QStringList, gof);
    QTemporaryDir dir;
    Harness h;
    h.load_csv(write_file(dir, "gof.csv", "treatment,dose,n,dead\n" + csv));
    QVERIFY(click(h.app->tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(h.app->lbl_status->text(), status);
    QCOMPARE(row_texts(h.app->tox_tree, 0).last(), gof[0]);
    QCOMPARE(row_texts(h.app->tox_tree, 1).last(), gof[1]);
}

void TestAnalysisRun::text_order_of_labels() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    a.treat_combo = new QComboBox(&a);  // stands in for the Plot tab's selector
    a.treat_combo->addItem("stale");
    h.load_csv(write_file(dir, "labels.csv",
                          "treatment,dose,n,dead\n" + rows_for("B", kGoodRows) +
                              rows_for("A", kGoodRows) + rows_for("10", kGoodRows) +
                              rows_for("2", kGoodRows)));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    QStringList shown;
    for (const QStringList& r : rows_of(a.tox_tree)) shown << r[0];
    QCOMPARE(shown, (QStringList{"10", "2", "A", "B"}));
    QCOMPARE(combo_items(a.ref_combo), (QStringList{"10", "2", "A", "B", "All pairs"}));
    QCOMPARE(a.ref_combo->currentText(), QString("10"));
    QCOMPARE(combo_items(a.treat_combo), (QStringList{"All", "10", "2", "A", "B"}));
    QCOMPARE(a.treat_combo->currentText(), QString("All"));
}

void TestAnalysisRun::new_run_discards_comparisons_and_styles() {
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(fixture("parallel.csv"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(a.cmp_tree->row_count(), 2);
    QVERIFY(a.rat_tree->row_count() > 0);
    QVERIFY(a.combo && a.ratios_df);
    a.style_map["A"].color = "red";
    a.ref_combo->setCurrentText("B");
    a.g_adjust_check->setChecked(false);
    a.lcx_entry->setText("10");

    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(a.cmp_tree->row_count(), 0);
    QCOMPARE(a.rat_tree->row_count(), 0);
    QVERIFY(!a.combo && !a.ratios_df);
    QVERIFY(!a.style_map.at("A").color && !a.style_map.at("A").marker);
    QCOMPARE(a.ref_combo->currentText(), QString("A"));
    // the entry and the check box keep the user's values
    QVERIFY(!a.g_adjust_check->isChecked());
    QCOMPARE(a.lcx_entry->text(), QString("10"));
}

void TestAnalysisRun::engine_failure_keeps_previous_run() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(fixture("parallel.csv"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    a.style_map["B"].marker = "o";
    const QString status = a.lbl_status->text();
    const auto tox_rows = rows_of(a.tox_tree);
    const auto cmp_rows = rows_of(a.cmp_tree);
    const auto rat_rows = rows_of(a.rat_tree);
    const double par_D = a.combo->tests->parallelism.D;
    const std::size_t n_ratios = a.ratios_df->size();

    h.load_csv(write_file(dir, "no_dead.csv", "treatment,dose,n\nA,1,10\nA,2,10\n"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->errors,
             QStringList{"Analysis failed: Required columns: dose, n, dead. Optional: treatment, "
                         "replicate."});
    QCOMPARE(a.lbl_status->text(), status);
    QCOMPARE(rows_of(a.tox_tree), tox_rows);
    QCOMPARE(rows_of(a.cmp_tree), cmp_rows);
    QCOMPARE(rows_of(a.rat_tree), rat_rows);
    QCOMPARE(combo_items(a.ref_combo), (QStringList{"A", "B", "All pairs"}));
    QCOMPARE(a.results.size(), std::size_t{2});
    QCOMPARE(a.tox_df.rows(), std::size_t{2});
    QVERIFY(a.combo && a.combo->tests->parallelism.D == par_D);
    QVERIFY(a.ratios_df && a.ratios_df->size() == n_ratios);
    QCOMPARE(a.style_map.at("B").marker, std::optional<QString>("o"));

    // the surviving results still serve the panels
    h.dialogs->clear_messages();
    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(rows_of(a.cmp_tree), cmp_rows);
}

void TestAnalysisRun::empty_result_keeps_status_and_panels() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(fixture("parallel.csv"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    const QString status = a.lbl_status->text();
    const auto cmp_rows = rows_of(a.cmp_tree);
    const auto rat_rows = rows_of(a.rat_tree);

    // every row has n = 0, so the cleaning leaves nothing
    h.load_csv(write_file(dir, "invalid.csv", "treatment,dose,n,dead\nA,1,0,0\nB,2,0,0\n"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    // the dialog says why no treatment was left
    QCOMPARE(h.dialogs->errors,
             QStringList{QString::fromUtf8(
                 "Analysis failed: no row left to analyse: every row needs numbers for dose, n "
                 "and dead, with dose > 0, n > 0 and 0 \u2264 dead \u2264 n.")});
    QVERIFY(a.results.empty());
    QCOMPARE(a.tox_df.rows(), std::size_t{0});
    QCOMPARE(a.tox_tree->row_count(), 0);
    QVERIFY(a.style_map.empty());
    QVERIFY(a.tcol && a.df_parsed);
    QCOMPARE(a.lbl_status->text(), status);
    QCOMPARE(combo_items(a.ref_combo), (QStringList{"A", "B", "All pairs"}));
    QCOMPARE(rows_of(a.cmp_tree), cmp_rows);
    QCOMPARE(rows_of(a.rat_tree), rat_rows);
    QVERIFY(a.combo && a.ratios_df);

    // nothing is held any more, so the panels refuse
    h.dialogs->clear_messages();
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->infos, QStringList{QString::fromUtf8("Ratios need \u2265"
                                                             "2 treatments.")});
}

void TestAnalysisRun::single_treatment_refuses_comparisons() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    a.treat_combo = new QComboBox(&a);
    h.load_csv(write_file(dir, "one.csv", "dose,n,dead\n" + kGoodRows));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(combo_items(a.ref_combo), QStringList{"Treatment 1"});
    QCOMPARE(combo_items(a.treat_combo), (QStringList{"All", "Treatment 1"}));
    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->infos, (QStringList{QString::fromUtf8("Comparisons need \u2265"
                                                              "2 treatments."),
                                            QString::fromUtf8("Ratios need \u2265"
                                                              "2 treatments.")}));
    QVERIFY(!a.combo && !a.ratios_df);
    QCOMPARE(a.cmp_tree->row_count(), 0);
}

void TestAnalysisRun::method_selectors_apply_at_the_next_run() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    QCOMPARE(combo_items(a.link_combo), (QStringList{"Probit", "Logit", "Complementary log-log"}));
    QCOMPARE(combo_items(a.limits_combo),
             (QStringList{"Wald (z = 1.96)", "Fiducial (Finney)", "Profile likelihood",
                          "Bootstrap (parametric, percentile)"}));
    QCOMPARE(a.link_combo->currentIndex(), 0);
    QCOMPARE(a.limits_combo->currentIndex(), 0);
    QVERIFY(!a.link_combo->isEditable() && !a.limits_combo->isEditable());
    // the row stands above the summary table
    a.notebook->setCurrentWidget(a.tab_analyze);
    QCoreApplication::processEvents();
    QVERIFY(a.link_combo->mapTo(a.tab_analyze, QPoint()).y() <
            a.tox_tree->mapTo(a.tab_analyze, QPoint()).y());

    h.load_csv(write_file(dir, "t.csv", "treatment,dose,n,dead\n" + rows_for("A", kGoodRows)));
    struct Case {
        const char* link;
        const char* distribution;
        const char* axis;
    };
    const Case cases[] = {{"Logit", "Logistic", "Logit"},
                          {"Complementary log-log", "Gompertz", "Complementary log-log"},
                          {"Probit", "Normal", "Probit"}};
    for (const Case& c : cases) {
        a.link_combo->setCurrentText(c.link);
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QCOMPARE(a.tox_tree->text(0, 3), QString(c.distribution));
        QCOMPARE(QString(a.results.at("A").link.label()), QString(c.link));
        // the plot shows the held run's link even when the selector has moved on
        a.link_combo->setCurrentIndex((a.link_combo->currentIndex() + 1) % 3);
        a.render_plot();
        QCOMPARE(a.ax_right->label(), QString(c.axis));
    }
    QCOMPARE(h.dialogs->messages(), 0);
}

void TestAnalysisRun::gof_df_selector_follows_the_limits() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    QCOMPARE(combo_items(a.gof_combo), (QStringList{QString::fromUtf8("distinct doses \u2212 2"),
                                                    QString::fromUtf8("rows \u2212 parameters")}));
    QCOMPARE(a.gof_combo->currentIndex(), 0);
    QVERIFY(!a.gof_combo->isEditable() && a.gof_combo->isEnabled());
    // fiducial limits always test on rows - parameters: the selector is idle then
    a.limits_combo->setCurrentText("Fiducial (Finney)");
    QVERIFY(!a.gof_combo->isEnabled());
    QVERIFY(!a.gof_combo->toolTip().isEmpty());
    a.limits_combo->setCurrentIndex(0);
    QVERIFY(a.gof_combo->isEnabled());

    // two replicates of six doses: 12 rows, 3 coefficients
    QByteArray csv = "dose,n,dead,replicate\n";
    for (const QByteArray& line : kGoodRows.split('\n'))
        if (!line.isEmpty()) csv += line + ",1\n" + line + ",2\n";
    h.load_csv(write_file(dir, "r.csv", csv));
    struct Case {
        int gof;
        const char* df;
    } cases[] = {{1, "9"}, {0, "4"}};
    for (const Case& c : cases) {
        a.gof_combo->setCurrentIndex(c.gof);
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QCOMPARE(a.tox_tree->text(0, 5), QString(c.df));
        QCOMPARE(a.session.method.gof_df, c.gof == 1 ? GofDf::Rows : GofDf::Doses);
    }
    QCOMPARE(h.dialogs->messages(), 0);
}

void TestAnalysisRun::confidence_and_lc_levels_apply_at_the_next_run() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    QCOMPARE(combo_items(a.confidence_combo), (QStringList{"95 %", "90 %", "99 %"}));
    QVERIFY(a.confidence_combo->isEditable());
    QVERIFY(a.lc_levels_entry->text().isEmpty());
    h.load_csv(write_file(dir, "t.csv", "treatment,dose,n,dead\n" + rows_for("A", kGoodRows)));
    struct Case {
        const char* confidence;
        const char* levels;
        double level;
        std::size_t extra;
        const char* heading;
    } cases[] = {{"99 %", "", 99, 0, "LC50 (99% CI)"},
                 {"97.5", "99.9, 0.1", 97.5, 2, "LC50 (97.5% CI)"},
                 {"95 %", "", 95, 0, "LC50 (95% CI)"}};
    for (const Case& c : cases) {
        a.confidence_combo->setCurrentText(c.confidence);
        a.lc_levels_entry->setText(c.levels);
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QCOMPARE(a.session.method.confidence, c.level);
        QCOMPARE(a.session.method.lc_levels.size(), c.extra);
        QCOMPARE(lc_tables_of(a.results.at("A")).dose.size(), 35 + c.extra);
        QCOMPARE(a.tox_tree->model()->headerData(7, Qt::Horizontal).toString(), QString(c.heading));
    }
    // the ratios' interval is headed by the held run's level
    h.load_csv(write_file(
        dir, "two.csv",
        "treatment,dose,n,dead\n" + rows_for("A", kGoodRows) + rows_for("B", kGoodRows)));
    a.confidence_combo->setCurrentText("99 %");
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    a.confidence_combo->setCurrentText("90 %");  // the next run's, not the held one's
    a.lcx_entry->setText("50");
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(a.rat_tree->model()->headerData(4, Qt::Horizontal).toString(), QString("CI99"));
    a.confidence_combo->setCurrentText("95 %");
    QCOMPARE(h.dialogs->messages(), 0);
    // an unreadable entry runs nothing and says why; the held run stays
    struct Bad {
        const char* confidence;
        const char* levels;
        const char* error;
    } bad[] = {
        {"abc", "",
         "Confidence not readable (\"abc\"): a level between 0 and 100, such as 90, 95 or 99"},
        {"99", "99.9, 120",
         "LC level not readable (\"120\"): each must be a number between 0 and 100"}};
    const double held = a.session.method.confidence;
    for (const Bad& b : bad) {
        h.dialogs->errors.clear();
        a.confidence_combo->setCurrentText(b.confidence);
        a.lc_levels_entry->setText(b.levels);
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QCOMPARE(h.dialogs->errors, QStringList{QString("Analysis failed: ") + b.error});
        QCOMPARE(a.session.method.confidence, held);
    }
}

void TestAnalysisRun::failure_names_its_reason_data() {
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing column")
        << "treatment,dose,n\nA,1,10\n"
        << "Required columns: dose, n, dead. Optional: treatment, replicate.";
    QTest::newRow("no treatment value")
        << "treatment,dose,n,dead\n,1,10,2\n,2,10,6\n"
        << "no row has a treatment value, so there is no treatment to analyse.";
}

void TestAnalysisRun::failure_names_its_reason() {
    QFETCH(QString, csv);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    Harness h;
    h.load_csv(write_file(dir, "t.csv", csv.toUtf8()));
    QVERIFY(click(h.app->tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->errors, QStringList{"Analysis failed: " + reason});
}

// The Study form's facts go with a run only when it is stored: a failed run leaves the held
// run's, which its report and exports still name.
void TestAnalysisRun::failed_run_keeps_the_held_study() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    QLineEdit* substance = a.study_edits[static_cast<std::size_t>(StudyField::Substance)];
    h.load_csv(write_file(dir, "good.csv", "treatment,dose,n,dead\n" + rows_for("A", kGoodRows)));
    substance->setText("held");
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    substance->setText("next");
    h.load_csv(write_file(dir, "bad.csv", "treatment,dose,n\nA,1,10\n"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->errors.size(), 1);
    QCOMPARE(a.session.study.get(StudyField::Substance), std::string("held"));
    h.load_csv(dir.filePath("good.csv"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(a.session.study.get(StudyField::Substance), std::string("next"));
}

void TestAnalysisRun::memory_running_out_names_the_file_and_size() {
    // 200,000 rows of one treatment, each at its own dose: the fit's two shares per row (3.2 MB)
    // cannot be held when no block of 2.5 MB can, while the cleaned columns (1.6 MB each) can
    // (rows at a few doses would be fitted on their sums, in next to no memory)
    QByteArray csv = "dose,n,dead\n";
    for (int i = 0; i < 100000; ++i)
        csv += QByteArray::number(1 + i) + ",20,2\n" + QByteArray::number(200001 + i) + ",20,12\n";
    QTemporaryDir dir;
    Harness h;
    const QString path = write_file(dir, "big.csv", csv);
    h.load_csv(path);
    {
        const AllocationCap cap(2'500'000);
        QVERIFY(click(h.app->tab_analyze, "Run Probit Analysis"));
    }
    QCOMPARE(h.dialogs->errors, QStringList{"Analysis failed: not enough memory to analyse " +
                                            path + " (200000 rows, 1 treatment)"});
    QVERIFY(h.app->results.empty());
}

QTEST_MAIN(TestAnalysisRun)
#include "tst_analysis_run.moc"
