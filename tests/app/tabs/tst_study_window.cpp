// The window's study parts: the Template tab's "Study" form (filled from a workbook's "Study"
// sheet), the unit in the summary's LC headings, "Guideline:" with its verdict on each label,
// the "Details" view of the selected treatment and the Export tab's observed-table choice.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

#include "app/shell/tovarin_app.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

// A's controls die at 14 %, B's at 4 %.
const QByteArray kTable =
    "treatment,dose,n,dead\nA,0,50,7\nA,1,50,8\nA,2,50,15\nA,4,50,28\nA,8,50,41\nB,0,50,2\n"
    "B,1,50,4\nB,2,50,9\nB,4,50,22\nB,8,50,36\n";

QLineEdit* entry(TovarinApp& a, const char* key) {
    return a.findChild<QLineEdit*>(QStringLiteral("study_") + QString::fromLatin1(key));
}

}  // namespace

class TestStudyWindow : public QObject {
    Q_OBJECT
  private slots:
    void form_and_guideline_at_start();
    void workbook_sheet_fills_the_form();
    void unit_verdicts_and_details_of_a_run_data();
    void unit_verdicts_and_details_of_a_run();
    void custom_limit_must_be_a_percentage();
};

void TestStudyWindow::form_and_guideline_at_start() {
    Harness h;
    TovarinApp& a = *h.app;
    for (const StudyFieldInfo& info : study_field_infos()) {
        QLineEdit* e = entry(a, info.key);
        QVERIFY2(e, info.key);
        QVERIFY(e->text().isEmpty());
    }
    QVERIFY(a.study_var().empty());
    QCOMPARE(a.guideline_combo->count(), 5);
    QCOMPARE(a.guideline_combo->currentText(), QString("None"));
    QVERIFY(!a.guideline_limit->isEnabled());
    a.guideline_combo->setCurrentIndex(4);
    QVERIFY(a.guideline_limit->isEnabled());
    QVERIFY(!a.observed_check->isChecked());
    QCOMPARE(a.observed_check->text(), QString("Report: include observed vs expected"));
}

void TestStudyWindow::workbook_sheet_fills_the_form() {
    Harness h;
    TovarinApp& a = *h.app;
    entry(a, "operator")->setText("R. Dias");  // a field the sheet lacks keeps its text
    entry(a, "unit")->setText("g");
    h.load_excel(QStringLiteral(TOVARIN_SOURCE_DIR "/tests/io/fixtures/lo_study.xlsx"));
    QVERIFY2(h.dialogs->errors.isEmpty(), qPrintable(h.dialogs->errors.join("\n")));
    QCOMPARE(entry(a, "substance")->text(), QString("Cypermethrin"));
    QCOMPARE(entry(a, "unit")->text(), QString("mg/L"));
    QCOMPARE(entry(a, "test_id")->text(), QString("7"));
    QCOMPARE(entry(a, "operator")->text(), QString("R. Dias"));
}

void TestStudyWindow::unit_verdicts_and_details_of_a_run_data() {
    QTest::addColumn<int>("guideline");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("lc50_heading");
    QTest::addColumn<QString>("a_verdict");  // empty: none on the label
    QTest::newRow("defaults") << 0 << ""
                              << "LC50 (95% CI)"
                              << "";
    QTest::newRow("unit, OECD") << 1 << "mg/L"
                                << "LC50 (mg/L) (95% CI)"
                                << "Control validity: invalid: control mortality 14 % > 10 %";
    QTest::newRow("WHO") << 3 << ""
                         << "LC50 (95% CI)"
                         << "Control validity: valid: Abbott's correction (control mortality "
                            "14 %)";
}

void TestStudyWindow::unit_verdicts_and_details_of_a_run() {
    QFETCH(int, guideline);
    QFETCH(QString, unit);
    QFETCH(QString, lc50_heading);
    QFETCH(QString, a_verdict);
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "t.csv", kTable));
    entry(a, "unit")->setText(unit);
    a.guideline_combo->setCurrentIndex(guideline);
    a.run_analysis();
    QVERIFY2(h.dialogs->messages() == 0, qPrintable(h.dialogs->errors.join("\n")));
    QCOMPARE(a.tox_tree->headings().value(7), lc50_heading);
    QCOMPARE(a.session.study.get(StudyField::Unit), unit.toStdString());
    QCOMPARE(a.tox_tree->tool_tip(0, 0).contains("Control validity"), !a_verdict.isEmpty());
    if (!a_verdict.isEmpty()) QVERIFY(a.tox_tree->tool_tip(0, 0).contains(a_verdict));

    // Details of the second row: its four dose groups, the verdict and, corrected, both LC50s
    a.tox_tree->setCurrentIndex(a.tox_tree->model()->index(1, 0));
    a.show_details();
    auto* win = a.findChild<QWidget*>("details_window");
    QVERIFY(win);
    QCOMPARE(win->windowTitle(), QString("Details: B"));
    auto* table = win->findChild<QTreeView*>("details_table");
    QVERIFY(table);
    const QAbstractItemModel* groups = table->model();
    QCOMPARE(groups->rowCount(), 4);
    QCOMPARE(groups->headerData(0, Qt::Horizontal).toString(),
             unit.isEmpty() ? QString("Dose") : "Dose (" + unit + ")");
    QStringList first;
    for (int c = 0; c < 3; ++c) first << groups->index(0, c).data().toString();
    QCOMPARE(first, (QStringList{"1", "50", "4"}));
    QCOMPARE(win->findChild<QLabel*>("details_verdict") != nullptr, guideline != 0);
    delete win;
    // the first treatment under the WHO rule is corrected: both LC50s
    a.tox_tree->setCurrentIndex(a.tox_tree->model()->index(0, 0));
    a.show_details();
    win = a.findChild<QWidget*>("details_window");
    QVERIFY(win);
    QCOMPARE(win->findChild<QLabel*>("details_lc50") != nullptr, guideline == 3);
    const QAbstractItemModel* a_groups = win->findChild<QTreeView*>("details_table")->model();
    QCOMPARE(a_groups->columnCount(), guideline == 3 ? 9 : 8);
    // dose 1: 8 of 50 observed; corrected by the controls' 7 of 50 (Abbott: 0.02 / 0.86)
    QCOMPARE(a_groups->index(0, 3).data().toString(), QString("0.1600"));
    QCOMPARE(a_groups->headerData(4, Qt::Horizontal).toString(),
             guideline == 3 ? QString("Corrected") : QString("Expected"));
    if (guideline == 3) QCOMPARE(a_groups->index(0, 4).data().toString(), QString("0.0233"));
    delete win;
}

void TestStudyWindow::custom_limit_must_be_a_percentage() {
    QTemporaryDir dir;
    Harness h;
    TovarinApp& a = *h.app;
    h.load_csv(write_file(dir, "t.csv", kTable));
    a.guideline_combo->setCurrentIndex(4);
    for (const char* bad : {"", "100", "ten"}) {
        a.guideline_limit->setText(bad);
        h.dialogs->clear_messages();
        a.run_analysis();
        QCOMPARE(h.dialogs->warnings,
                 QStringList{"Guideline limit: a control mortality in % from 0 to below 100."});
        QVERIFY(a.results.empty());
    }
    a.guideline_limit->setText("15");
    h.dialogs->clear_messages();
    a.run_analysis();
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(a.session.method.guideline, (ControlGuideline{Guideline::Custom, 15.0}));
    QVERIFY(a.tox_tree->tool_tip(0, 0).contains("Control validity: valid"));
}

QTEST_MAIN(TestStudyWindow)
#include "tst_study_window.moc"
