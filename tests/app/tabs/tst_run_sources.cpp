// Which file the results come from: the loaded file's name and rows on the Template tab, the
// held run's file, rows and time above the Analysis results, and a warning there when the
// loaded table is not the one analysed.

#include <QLabel>
#include <QtTest>

#include "app/shell/tovarin_app.h"
#include "app/tabs/result_table.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

class TestRunSources : public QObject {
    Q_OBJECT
  private slots:
    void results_name_their_file();
    void long_names_never_widen_the_window();
};

void TestRunSources::results_name_their_file() {
    Harness h;
    TovarinApp& a = *h.app;
    QVERIFY(a.lbl_loaded->isHidden() && a.lbl_run_source->isHidden());

    // parallel.csv: 12 rows, every one usable
    h.load_csv(fixture("parallel.csv"));
    QCOMPARE(a.lbl_loaded->text(), QString::fromUtf8("Loaded: parallel.csv \u2014 12 rows read"));
    QVERIFY(!a.lbl_loaded->isHidden());
    QVERIFY(a.lbl_run_source->isHidden());  // nothing analysed yet

    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(a.lbl_run_source->text(),
             QString("Results from parallel.csv: 12 rows read, 0 dropped; run %1")
                 .arg(QString::fromStdString(a.run_time)));
    QVERIFY(a.run_time.size() >= 19);
    // it stands above the summary table
    a.notebook->setCurrentWidget(a.tab_analyze);
    QCoreApplication::processEvents();
    QVERIFY(!a.lbl_run_source->isHidden());
    QVERIFY(a.lbl_run_source->mapTo(a.tab_analyze, QPoint(0, a.lbl_run_source->height())).y() <=
            a.tox_tree->mapTo(a.tab_analyze, QPoint()).y());

    // another table loaded: the held results say they are not its own
    h.load_csv(fixture("unequal.csv"));
    QCOMPARE(
        a.lbl_run_source->text(),
        QString::fromUtf8(
            "Results are from parallel.csv; loaded: unequal.csv \u2014 run the analysis again"));
    QVERIFY(a.lbl_loaded->text().startsWith("Loaded: unequal.csv"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(a.lbl_run_source->text().startsWith("Results from unequal.csv: "));
}

void TestRunSources::long_names_never_widen_the_window() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    // the window laid out first, so that its hint is that of its widgets
    QCoreApplication::processEvents();
    const int before = a.minimumSizeHint().width();
    QVERIFY(before > 100);
    const QString name = QString(200, 'x') + ".csv";
    QFile::copy(fixture("parallel.csv"), dir.filePath(name));
    h.load_csv(dir.filePath(name));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(a.lbl_run_source->text().contains(name));
    QCOMPARE(a.lbl_run_source->toolTip(), a.lbl_run_source->text());
    QCOMPARE(a.minimumSizeHint().width(), before);
}

QTEST_MAIN(TestRunSources)
#include "tst_run_sources.moc"
