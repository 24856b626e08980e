// "Method:" in the Analysis tab: maximum likelihood stays the default; under "Automatic (EPA
// flowchart)" each treatment's row shows the method it got, its LC50 and, on its label, why;
// the cells the line-free methods do not give read NA and say so; a Spearman–Kärber treatment
// is offered as a ratio reference, a binomial one is not. Numbers: tests/cli/fixtures/
// cascade_cases.R (the same table as tests/cli/fixtures/cascade_cases.csv).

#include <qcustomplot.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "app/plot/plot_figure.h"
#include "app/shell/tovarin_app.h"
#include "engine/joint/pair_ratios.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

QByteArray fixture(const char* name) {
    QFile f(QString(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestAnalysisMethodCascade : public QObject {
    Q_OBJECT
  private slots:
    void selector_offers_the_three_methods();
    void automatic_shows_each_method_and_why();
    void trim_entry_is_read_as_a_percentage();
    void plot_draws_the_points_of_a_run_without_lines();
    void ratios_without_fitted_lines();
};

void TestAnalysisMethodCascade::selector_offers_the_three_methods() {
    Harness h;
    QCOMPARE(combo_items(h.app->estimation_combo),
             (QStringList{"Maximum likelihood (probit/logit/cloglog)",
                          QString::fromUtf8("Trimmed Spearman\u2013K\u00e4rber"),
                          "Automatic (EPA flowchart)"}));
    QCOMPARE(h.app->method_choices().estimation, EstimationMethod::Ml);
    QVERIFY(!h.app->trim_entry->isEnabled());
    h.app->estimation_combo->setCurrentIndex(2);
    QCOMPARE(h.app->method_choices().estimation, EstimationMethod::Auto);
    QVERIFY(h.app->trim_entry->isEnabled());
    QVERIFY(!h.app->method_choices().trim);
}

void TestAnalysisMethodCascade::automatic_shows_each_method_and_why() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "cases.csv", fixture("cascade_cases.csv")));
    a.estimation_combo->setCurrentIndex(2);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    // label order: all, none, nonmono, one, sep
    QCOMPARE(a.tox_tree->row_count(), 5);
    struct Row {
        int row;
        const char* label;
        QString distribution, lc50, why;
    } rows[] = {
        {0, "all", "Normal", "3.442 (", "ML: 5 partial mortalities, Pearson p = 0.9971"},
        {1, "none", "Binomial", "2.828 (2\u20134)", "binomial method: no partial mortality"},
        {2, "nonmono", QString::fromUtf8("Spearman\u2013K\u00e4rber"), "4.287 (",
         "TSK: lack of fit (Pearson p = <0.0001)"},
        {3, "one", QString::fromUtf8("Spearman\u2013K\u00e4rber"), "43.89 (42.4\u201345.43)",
         "TSK: only one partial mortality"},
        {4, "sep", QString::fromUtf8("Spearman\u2013K\u00e4rber"), "4.141 (",
         "TSK: only one partial mortality"},
    };
    for (const Row& r : rows) {
        QCOMPARE(a.tox_tree->text(r.row, 0), QString(r.label));
        QCOMPARE(a.tox_tree->text(r.row, 3), r.distribution);
        QVERIFY2(a.tox_tree->text(r.row, 7).startsWith(QString::fromUtf8(r.lc50.toUtf8())),
                 qPrintable(a.tox_tree->text(r.row, 7)));
        QCOMPARE(a.tox_tree->tool_tip(r.row, 0), r.why);
        if (r.row == 0) continue;
        // what the line-free methods do not give
        QCOMPARE(a.tox_tree->text(r.row, 6), QString("NA"));
        QVERIFY(a.tox_tree->tool_tip(r.row, 6).startsWith("not given by"));
    }
    // nothing failed: the status line counts no failure
    QVERIFY(!a.lbl_status->text().contains("could not be fitted"));
    // a Spearman–Kärber treatment is a reference of its ratios, a binomial one is not
    QCOMPARE(combo_items(a.ref_combo), (QStringList{"all", "nonmono", "one", "sep", ALL_PAIRS}));
}

void TestAnalysisMethodCascade::trim_entry_is_read_as_a_percentage() {
    Harness h;
    TovarinApp& a = *h.app;
    a.estimation_combo->setCurrentIndex(1);
    a.trim_entry->setText("10");
    QCOMPARE(a.method_choices().trim, std::optional<double>(0.1));
    a.trim_entry->setText("");
    QVERIFY(!a.method_choices().trim);
    // a trim outside 0-45 % is refused before the run
    QTemporaryDir dir;
    h.load_csv(write_file(dir, "cases.csv", fixture("cascade_cases.csv")));
    a.trim_entry->setText("60");
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->warnings.size(), 1);
    QCOMPARE(a.tox_tree->row_count(), 0);
}

void TestAnalysisMethodCascade::plot_draws_the_points_of_a_run_without_lines() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "cases.csv", fixture("cascade_cases.csv")));
    a.estimation_combo->setCurrentIndex(1);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(a.results.empty());
    a.render_plot();
    QCOMPARE(h.dialogs->messages(), 0);
    int observed = 0;
    for (int i = 0; i < a.fig->graphCount(); ++i) {
        QVERIFY(!a.fig->graph(i)->name().contains("(fit)"));
        if (a.fig->graph(i)->name().contains("(obs")) ++observed;
    }
    QCOMPARE(observed, 5);
}

void TestAnalysisMethodCascade::ratios_without_fitted_lines() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "cases.csv", fixture("cascade_cases.csv")));
    a.estimation_combo->setCurrentIndex(1);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    a.lcx_entry->setText("50");
    a.compute_ratios();
    QCOMPARE(h.dialogs->messages(), 0);
    // every Spearman–Kärber treatment against the first; the binomial one has none
    QCOMPARE(a.rat_tree->row_count(), 3);
    for (int r = 0; r < 3; ++r) QCOMPARE(a.rat_tree->text(r, 1), QString("all"));
}

QTEST_MAIN(TestAnalysisMethodCascade)
#include "tst_analysis_method_cascade.moc"
