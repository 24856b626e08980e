// The whole workflow on the shipped example workbook: load, run, compare, ratios, exports,
// report and citation, all through the tabs' own buttons.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QtTest>

#include "engine/probit/probit.h"
#include "io/csv/csv_reader.h"
#include "io/formats.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

QList<QStringList> table_texts(const DoseTable& t) {
    QList<QStringList> out;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        QStringList row;
        for (const Column& c : t.columns) row << QString::fromStdString(cell_text(c.cell(r)));
        out << row;
    }
    return out;
}

}  // namespace

class TestAnalysisWorkflow : public QObject {
    Q_OBJECT
  private slots:
    void example_workbook_end_to_end();
};

void TestAnalysisWorkflow::example_workbook_end_to_end() {
    const QString workbook = QStringLiteral(TOVARIN_SOURCE_DIR "/assets/template_data.xlsx");
    const QString example = QStringLiteral(TOVARIN_SOURCE_DIR "/assets/example.csv");
    Harness h;
    TovarinApp& a = *h.app;
    if (QFile::exists(workbook))
        h.load_excel(workbook);
    else if (QFile::exists(example))
        h.load_csv(example);
    else
        QSKIP("no example table in assets/");
    QVERIFY2(a.df, qPrintable(h.dialogs->errors.join('\n')));

    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY2(h.dialogs->messages() == 0, qPrintable(h.dialogs->errors.join('\n')));
    const ProbitRun engine = compute_probit_glm(*a.df);
    QCOMPARE(rows_of(a.tox_tree), table_texts(engine.tox_df));
    QVERIFY(a.lbl_status->text().startsWith("Status: analysis completed. "));
    // every treatment, then "All pairs"
    QCOMPARE(static_cast<std::size_t>(a.ref_combo->count()), engine.results.size() + 1);
    QVERIFY2(engine.results.size() >= 2, "the example should hold several treatments");

    QVERIFY(click(a.tab_analyze, "Compute Comparisons"));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QVERIFY2(h.dialogs->messages() == 0, qPrintable(h.dialogs->errors.join('\n')));
    QCOMPARE(a.cmp_tree->row_count(), 2);
    // one row per other treatment (and per LCx under unequal slopes)
    const int targets = static_cast<int>(a.combo->levels.size()) - 1;
    const int rows = a.rat_tree->row_count();
    QVERIFY(rows == 2 * targets);
    QCOMPARE(static_cast<int>(a.ratios_df->size()), rows);

    QTemporaryDir dir;
    for (const char* name : {"tox.csv", "tox.xlsx", "report.pdf"})
        h.dialogs->save_answers.push_back(dir.filePath(name));
    QVERIFY(click(a.tab_export, "Export toxicity table (CSV)"));
    QVERIFY(click(a.tab_export, "Export toxicity table (XLSX)"));
    QVERIFY(click(a.tab_export, "Export PDF report"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(table_texts(read_csv(dir.filePath("tox.csv").toStdString())), table_texts(a.tox_df));
    QCOMPARE(table_texts(read_spreadsheet(dir.filePath("tox.xlsx").toStdString())),
             table_texts(a.tox_df));
    QFile pdf(dir.filePath("report.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly) && pdf.size() > 1000 && pdf.read(5) == "%PDF-");

    QVERIFY(click(a.tab_citation, "Copy"));
    QVERIFY(QGuiApplication::clipboard()->text().startsWith("The Tovarin developers. (2025)."));
}

QTEST_MAIN(TestAnalysisWorkflow)
#include "tst_analysis_workflow.moc"
