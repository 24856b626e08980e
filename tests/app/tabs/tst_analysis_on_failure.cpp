// "When a treatment cannot be fitted:" in the Analysis tab: the default ends the run as
// before; "Report it and go on" keeps the failed treatment's row with NA cells and its reason
// on the GOF cell, counts the failures on the status line, leaves it out of the comparison
// and draws its observed points without a curve.

#include <qcustomplot.h>

#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include "app/plot/plot_figure.h"
#include "app/shell/tovarin_app.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

// A: no partial kill; B: partial kills at every dose; C: a single partial group.
const QByteArray kThree =
    "treatment,dose,n,dead\nA,1,5,0\nA,2,5,0\nA,4,5,5\nA,8,5,5\nB,1,20,2\nB,2,20,6\n"
    "B,4,20,12\nB,8,20,18\nC,1,10,0\nC,2,10,4\nC,4,10,10\nC,8,10,10\nD,1,20,1\nD,2,20,5\n"
    "D,4,20,9\nD,8,20,16\n";

const char* kSeparation = "the maximum likelihood estimate does not exist";

}  // namespace

class TestAnalysisOnFailure : public QObject {
    Q_OBJECT
  private slots:
    void selector_offers_both_choices();
    void stop_ends_the_run();
    void go_on_keeps_the_failed_rows();
    void comparison_says_what_it_left_out();
    void plot_draws_points_without_a_curve();
};

void TestAnalysisOnFailure::selector_offers_both_choices() {
    Harness h;
    QCOMPARE(combo_items(h.app->on_failure_combo),
             (QStringList{"Stop the analysis", "Report it and go on"}));
    QCOMPARE(h.app->on_failure_combo->currentIndex(), 0);
    QCOMPARE(h.app->method_choices().on_failure, OnFailure::Stop);
    h.app->on_failure_combo->setCurrentIndex(1);
    QCOMPARE(h.app->method_choices().on_failure, OnFailure::Continue);
}

void TestAnalysisOnFailure::stop_ends_the_run() {
    QTemporaryDir dir;
    Harness h;
    h.load_csv(write_file(dir, "four.csv", kThree));
    QVERIFY(click(h.app->tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->errors.size(), 1);
    QVERIFY(
        h.dialogs->errors[0].startsWith("Analysis failed: Treatment 'A': " + QString(kSeparation)));
    QCOMPARE(h.app->tox_tree->row_count(), 0);
}

void TestAnalysisOnFailure::go_on_keeps_the_failed_rows() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "four.csv", kThree));
    a.on_failure_combo->setCurrentIndex(1);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);

    QCOMPARE(a.tox_tree->row_count(), 4);
    const QStringList na(9, "NA");
    QCOMPARE(row_texts(a.tox_tree, 0), QStringList({"A", "4", "20"}) + na);
    QCOMPARE(row_texts(a.tox_tree, 2), QStringList({"C", "4", "40"}) + na);
    QCOMPARE(a.tox_tree->text(1, 3), QString("Normal"));
    QCOMPARE(a.tox_tree->text(1, 11), QString("OK"));
    // the reason on the GOF cell of a failed row only
    QVERIFY(a.tox_tree->tool_tip(0, 11).startsWith(kSeparation));
    QCOMPARE(a.tox_tree->tool_tip(2, 11),
             QString::fromStdString(a.session.failures.at("C").reason));
    QVERIFY(a.tox_tree->tool_tip(1, 11).isEmpty());
    QVERIFY(a.tox_tree->tool_tip(0, 7).isEmpty());

    QVERIFY(a.lbl_status->text().endsWith(
        QString::fromUtf8("\u26a0\ufe0f 2 of 4 treatments could not be fitted")));
    QVERIFY(a.lbl_status->text().startsWith("Status: analysis completed. "));
    // the reference is one of the fitted treatments; the plot may show any of them
    QCOMPARE(combo_items(a.ref_combo), (QStringList{"B", "D", "All pairs"}));
    QCOMPARE(combo_items(a.treat_combo), (QStringList{"All", "A", "B", "C", "D"}));

    // a run with every treatment fitted has no such words
    a.on_failure_combo->setCurrentIndex(0);
    QByteArray fitted = "treatment,dose,n,dead\n";
    for (const QByteArray& line : kThree.split('\n'))
        if (line.startsWith("B,") || line.startsWith("D,")) fitted += line + "\n";
    h.load_csv(write_file(dir, "fitted.csv", fitted));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(!a.lbl_status->text().contains("could not be fitted"));
    QCOMPARE(a.tox_tree->row_count(), 2);
}

void TestAnalysisOnFailure::comparison_says_what_it_left_out() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "four.csv", kThree));
    a.on_failure_combo->setCurrentIndex(1);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(a.lbl_left_out->isHidden());
    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(a.cmp_tree->row_count(), 2);
    QVERIFY(!a.lbl_left_out->isHidden());
    QCOMPARE(a.lbl_left_out->text(),
             QString("Note: left out of the comparisons and ratios (not fitted): A, C."));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QCOMPARE(h.dialogs->messages(), 0);
    for (const QStringList& row : rows_of(a.rat_tree)) {
        QCOMPARE(row[1], QString("B"));
        QCOMPARE(row[2], QString("D"));
    }
    // a new run hides the note with the comparison it belonged to
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(a.lbl_left_out->isHidden());
}

void TestAnalysisOnFailure::plot_draws_points_without_a_curve() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "four.csv", kThree));
    a.on_failure_combo->setCurrentIndex(1);
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    a.render_plot();
    QCOMPARE(h.dialogs->messages(), 0);
    QMap<QString, int> points;  // graph name -> data points
    for (int i = 0; i < a.fig->graphCount(); ++i)
        points[a.fig->graph(i)->name()] = a.fig->graph(i)->data()->size();
    for (const char* failed : {"A", "C"}) {
        QCOMPARE(points.value(QString(failed) + " (obs, not fitted)"), 4);
        QVERIFY(!points.contains(QString(failed) + " (fit)"));
        QVERIFY(!points.contains(QString(failed) + " (band low)"));
    }
    for (const char* fitted : {"B", "D"}) {
        QCOMPARE(points.value(QString(fitted) + " (obs)"), 4);
        QVERIFY(points.value(QString(fitted) + " (fit)") > 0);
    }
    // each treatment keeps its own colour: the failed ones are not drawn in a fitted one's
    QSet<QRgb> colours;
    for (int i = 0; i < a.fig->graphCount(); ++i)
        if (a.fig->graph(i)->name().contains("(obs"))
            colours << a.fig->graph(i)->scatterStyle().pen().color().rgb();
    QCOMPARE(colours.size(), 4);
}

QTEST_MAIN(TestAnalysisOnFailure)
#include "tst_analysis_on_failure.moc"
