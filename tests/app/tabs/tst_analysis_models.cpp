// "Models…" in the Analysis tab: the held run's table by every link, without and with natural
// mortality, in a window of its own, the held run's model marked; the guards before a run and
// once another table is loaded. The numbers are checked against R in the engine tests.

#include <QDialog>
#include <QtTest>

#include "app/shell/tovarin_app.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

// A has controls with deaths, B none.
const QByteArray kTable =
    "treatment,dose,n,dead\nA,0,40,3\nA,1,20,3\nA,2,20,5\nA,4,20,9\nA,8,20,13\nA,16,20,17\n"
    "B,1,25,2\nB,2,25,6\nB,4,25,12\nB,8,25,19\nB,16,25,24\n";

}  // namespace

class TestAnalysisModels : public QObject {
    Q_OBJECT
  private slots:
    void needs_a_run();
    void shows_every_model_and_marks_the_held_one();
    void refuses_a_table_loaded_since();
};

void TestAnalysisModels::needs_a_run() {
    Harness h;
    QVERIFY(click(h.app->tab_analyze, QString::fromUtf8("Models\u2026")));
    QCOMPARE(h.dialogs->warnings, QStringList{"Run the analysis first."});
    QVERIFY(!h.app->models_dialog);
}

void TestAnalysisModels::shows_every_model_and_marks_the_held_one() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "t.csv", kTable));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(click(a.tab_analyze, QString::fromUtf8("Models\u2026")));
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(a.models_dialog);
    auto* table = a.models_dialog->findChild<ResultTable*>("models_tree");
    QVERIFY(table);
    // A: six models, B: three, overall: six
    QCOMPARE(table->row_count(), 15);
    QCOMPARE(table->headings().front(), QString("Treatment"));
    QStringList marked;
    for (int r = 0; r < table->row_count(); ++r)
        if (table->text(r, 12).contains("held run's model"))
            marked << table->text(r, 0) + " " + table->text(r, 1);
    QCOMPARE(marked, (QStringList{"A probit", "B probit", "Overall probit"}));
    // A's control deaths cannot happen without natural mortality
    QCOMPARE(table->text(0, 4), QString("inf"));
    QCOMPARE(table->text(3, 1), QString("probit + C"));
    QVERIFY(a.session.models.has_value());
}

void TestAnalysisModels::refuses_a_table_loaded_since() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "t.csv", kTable));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    h.load_csv(write_file(dir, "u.csv", kTable));
    QVERIFY(click(a.tab_analyze, QString::fromUtf8("Models\u2026")));
    QCOMPARE(h.dialogs->infos,
             QStringList{"The loaded table is not the one analysed: run the analysis again."});
    QVERIFY(!a.models_dialog);
}

QTEST_MAIN(TestAnalysisModels)
#include "tst_analysis_models.moc"
