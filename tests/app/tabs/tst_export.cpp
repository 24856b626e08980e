// The Export tab: table exports and the PDF report, written through the save dialog and
// read back.

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <utility>

#include "app/plot3d/plot3d_window.h"
#include "io/csv/csv_reader.h"
#include "io/formats.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

const QString kCsvButton = "Export toxicity table (CSV)";
const QString kXlsxButton = "Export toxicity table (XLSX)";
const QString kPdfButton = "Export PDF report";

const QStringList kHeaders = {"Treatment",
                              "Observations",
                              "Trials",
                              "Distribution",
                              "LogLik",
                              "DF",
                              QString::fromUtf8("Slope (\u00b1SE)"),
                              "LC50 (95% CI)",
                              "LC90 (95% CI)",
                              QString::fromUtf8("Pearson \u03c7\u00b2 (p)"),
                              QString::fromUtf8("LR \u03c7\u00b2 (p)"),
                              "GOF"};

// Captures what the handlers report on the standard error stream.
class CerrCapture {
  public:
    CerrCapture() : old_(std::cerr.rdbuf(buf_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(old_); }
    std::string text() const { return buf_.str(); }

  private:
    std::ostringstream buf_;
    std::streambuf* old_;
};

QList<QStringList> table_texts(const DoseTable& t) {
    QList<QStringList> out;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        QStringList row;
        for (const Column& c : t.columns) row << QString::fromStdString(cell_text(c.cell(r)));
        out << row;
    }
    return out;
}

QStringList names_of(const DoseTable& t) {
    QStringList out;
    for (const Column& c : t.columns) out << QString::fromStdString(c.name_text().value_or("?"));
    return out;
}

QString run_tool(const QString& tool, const QStringList& args) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) return {};
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Analysed : Harness {
    Analysed() {
        load_csv(fixture("parallel.csv"));
        click(app->tab_analyze, "Run Probit Analysis");
    }
};

}  // namespace

class TestExport : public QObject {
    Q_OBJECT
  private slots:
    void nothing_held_refuses();
    void csv_written_and_read_back();
    void xlsx_written_and_read_back();
    void numeric_sheets_only_when_ticked();
    void word_report_written();
    void names_outside_ascii_written_and_read_back();
    void cancel_writes_nothing();
    void a_failed_save_says_why_in_a_dialog();
    void no_save_replaces_a_file_the_window_read();
    void report_with_comparisons_and_ratios();
    void report_without_closing_sections();
    void report_names_the_method_of_the_held_run();
    void report_names_an_uncorrected_treatment();
    void exports_name_the_digest_of_the_bytes_the_run_read();
    void save_dialogs_offer_a_name_from_the_analysed_file();
};

void TestExport::nothing_held_refuses() {
    Harness h;
    for (const QString& b : {kCsvButton, kXlsxButton, kPdfButton})
        QVERIFY(click(h.app->tab_export, b));
    QCOMPARE(h.dialogs->warnings, QStringList(3, "Run the analysis first."));
    QVERIFY(h.dialogs->save_calls.isEmpty());
}

void TestExport::csv_written_and_read_back() {
    QTemporaryDir dir;
    Analysed h;
    const QString path = dir.filePath(QString::fromUtf8("tabela ç\u00e3o.csv"));
    h.dialogs->save_answers.push_back(path);
    QVERIFY(click(h.app->tab_export, kCsvButton));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(h.dialogs->save_calls.size(), 1);
    QCOMPARE(h.dialogs->save_calls[0].default_ext, QString(".csv"));
    QCOMPARE(h.dialogs->save_calls[0].filters.size(), 1);
    QCOMPARE(h.dialogs->save_calls[0].filters[0].name, QString("CSV"));
    QCOMPARE(h.dialogs->save_calls[0].filters[0].pattern, QString("*.csv"));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(bytes.left(bytes.indexOf('\n')).trimmed(), kHeaders.join(',').toUtf8());
    QCOMPARE(bytes.count('\n'), 3);
    const DoseTable back = read_csv(path.toStdString());
    QCOMPARE(names_of(back), kHeaders);
    QCOMPARE(table_texts(back), table_texts(h.app->tox_df));
}

void TestExport::xlsx_written_and_read_back() {
    QTemporaryDir dir;
    Analysed h;
    const QString path = dir.filePath("tox.xlsx");
    h.dialogs->save_answers.push_back(path);
    QVERIFY(click(h.app->tab_export, kXlsxButton));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(h.dialogs->save_calls[0].default_ext, QString(".xlsx"));
    QCOMPARE(h.dialogs->save_calls[0].filters[0].name, QString("Excel"));
    QCOMPARE(h.dialogs->save_calls[0].filters[0].pattern, QString("*.xlsx"));

    const DoseTable back = read_spreadsheet(path.toStdString());
    QCOMPARE(names_of(back), kHeaders);
    QCOMPARE(table_texts(back), table_texts(h.app->tox_df));
    // whole-number columns come back as numbers, formatted ones as text
    QVERIFY(!is_text(back.columns[1].cell(0)) && !is_missing(back.columns[1].cell(0)));
    QVERIFY(is_text(back.columns[4].cell(0)));
    const QString workbook = run_tool("unzip", {"-p", path, "xl/workbook.xml"});
    if (!workbook.isEmpty()) QVERIFY(workbook.contains("name=\"Toxicity\""));
}

void TestExport::numeric_sheets_only_when_ticked() {
    QTemporaryDir dir;
    Analysed h;
    QCheckBox* tick = h.app->tab_export->findChild<QCheckBox*>("numeric_sheets_check");
    QVERIFY(tick);
    QCOMPARE(tick->text(), QString("Table: add numeric sheets"));
    QVERIFY(!tick->isChecked());
    const QString sheets[] = {"Estimates", "LC table", "Comparisons", "Ratios", "Observed"};
    for (bool ticked : {false, true}) {
        tick->setChecked(ticked);
        const QString path = dir.filePath(ticked ? "numbers.xlsx" : "plain.xlsx");
        h.dialogs->save_answers.push_back(path);
        QVERIFY(click(h.app->tab_export, kXlsxButton));
        QCOMPARE(h.dialogs->messages(), 0);
        // the first sheet is the summary either way
        QCOMPARE(table_texts(read_spreadsheet(path.toStdString())), table_texts(h.app->tox_df));
        const QString workbook = run_tool("unzip", {"-p", path, "xl/workbook.xml"});
        if (workbook.isEmpty()) QSKIP("unzip is not installed");
        for (const QString& sheet : sheets)
            QCOMPARE(workbook.contains("name=\"" + sheet + "\""), ticked);
    }
}

void TestExport::word_report_written() {
    QTemporaryDir dir;
    Analysed h;
    h.dialogs->clear_messages();
    const QString path = dir.filePath("report.docx");
    h.dialogs->save_answers.push_back(path);
    QVERIFY(click(h.app->tab_export, "Generate Word Report"));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(h.dialogs->save_calls.back().default_ext, QString(".docx"));
    QCOMPARE(h.dialogs->save_calls.back().filters[0].pattern, QString("*.docx"));
    QVERIFY(QFile::exists(path));
    const QString document = run_tool("unzip", {"-p", path, "word/document.xml"});
    if (document.isEmpty()) QSKIP("unzip is not installed");
    for (const auto& [label, r] : h.app->results)
        QVERIFY(document.contains(QString::fromStdString("Treatment: " + label)));
    QVERIFY(document.contains("<w:tbl>"));
    QVERIFY(run_tool("unzip", {"-l", path}).indexOf("figure1.emf") < 0);
    // with the figure ticked the report carries its picture
    QCheckBox* plot = h.app->tab_export->findChild<QCheckBox*>("plot_check");
    QVERIFY(plot && !plot->isChecked());
    QCOMPARE(plot->text(), QString::fromUtf8("Report: include the dose\u2013mortality plot"));
    plot->setChecked(true);
    const QString with_plot = dir.filePath("plot.docx");
    h.dialogs->save_answers.push_back(with_plot);
    QVERIFY(click(h.app->tab_export, "Generate Word Report"));
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(run_tool("unzip", {"-l", with_plot}).contains("word/media/figure1.emf"));
}

void TestExport::names_outside_ascii_written_and_read_back() {
    // Letters of a Western code page and beyond any one-byte code page, in the folder and the
    // file name alike; each file is found again under the name the dialog gave.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QString::fromUtf8("dados/a\u00e7\u00e3o \u6bd2\u6027"));
    QVERIFY(QDir().mkpath(folder));
    Analysed h;
    const QString csv = folder + QString::fromUtf8("/tabela \u00e7\u00e3o.csv");
    const QString xlsx = folder + QString::fromUtf8("/tabela \u6bd2\u6027.xlsx");
    const QString pdf = folder + QString::fromUtf8("/relat\u00f3rio \u6bd2\u6027.pdf");
    for (const auto& [button, path] :
         {std::pair{kCsvButton, csv}, std::pair{kXlsxButton, xlsx}, std::pair{kPdfButton, pdf}}) {
        h.dialogs->save_answers.push_back(path);
        QVERIFY(click(h.app->tab_export, button));
        QVERIFY2(h.dialogs->messages() == 0, qPrintable(h.dialogs->errors.join('\n')));
    }
    QCOMPARE(table_texts(read_csv(csv.toStdString())), table_texts(h.app->tox_df));
    QCOMPARE(table_texts(read_spreadsheet(xlsx.toStdString())), table_texts(h.app->tox_df));
    QFile report(pdf);
    QVERIFY(report.open(QIODevice::ReadOnly));
    QCOMPARE(report.read(5), QByteArray("%PDF-"));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
}

void TestExport::cancel_writes_nothing() {
    QTemporaryDir dir;
    Analysed h;
    for (const QString& b : {kCsvButton, kXlsxButton, kPdfButton})
        QVERIFY(click(h.app->tab_export, b));
    QCOMPARE(h.dialogs->save_calls.size(), 3);
    QCOMPARE(h.dialogs->save_calls[2].default_ext, QString(".pdf"));
    QCOMPARE(h.dialogs->save_calls[2].filters[0].name, QString("PDF"));
    QCOMPARE(h.dialogs->save_calls[2].filters[0].pattern, QString("*.pdf"));
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestExport::a_failed_save_says_why_in_a_dialog() {
    // a missing folder, a file where a folder should be, a folder where the file should be
    QTemporaryDir dir;
    Analysed h;
    const auto before = table_texts(h.app->tox_df);
    const QString file_as_folder = write_file(dir, "plain", "kept");
    QVERIFY(QDir(dir.path()).mkdir("t_dir.pdf"));
    const QStringList bad = {dir.filePath("no such folder") + "/t", file_as_folder + "/t",
                             dir.filePath("t_dir")};
    const QList<QPair<QString, QString>> saves = {
        {kCsvButton, ".csv"}, {kXlsxButton, ".xlsx"}, {kPdfButton, ".pdf"}};
    CerrCapture err;
    for (const auto& [button, ext] : saves) {
        for (const QString& stem : bad) {
            if (stem.endsWith("t_dir") && ext != ".pdf") continue;
            const QString path = stem + ext;
            h.dialogs->clear_messages();
            h.dialogs->save_answers.push_back(path);
            QVERIFY(click(h.app->tab_export, button));
            QCOMPARE(h.dialogs->errors.size(), 1);
            const QString text = h.dialogs->errors[0];
            QVERIFY2(text.startsWith("Could not ") && text.contains(QDir::toNativeSeparators(path)),
                     qPrintable(text));
            QCOMPARE(h.dialogs->messages(), 1);
        }
    }
    // nothing new on disk, what was there intact
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             (QStringList{"plain", "t_dir.pdf"}));
    QVERIFY(QDir(dir.filePath("t_dir.pdf")).isEmpty());
    QFile kept(file_as_folder);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
    QCOMPARE(table_texts(h.app->tox_df), before);
}

void TestExport::no_save_replaces_a_file_the_window_read() {
    // every save of the window, each to the loaded table and to the one the held run read,
    // however the name is spelled: an error dialog, and every file as it was
    QTemporaryDir dir;
    QFile fixture_file(fixture("parallel.csv"));
    QVERIFY(fixture_file.open(QIODevice::ReadOnly));
    const QByteArray data = fixture_file.readAll();
    const QString run_input = write_file(dir, "run.csv", data);
    const QString loaded = write_file(dir, "loaded.csv", data);
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    // a symbolic link too, where the system lets this user make one
    std::error_code no_link;
    std::filesystem::create_symlink(loaded.toStdString(), dir.filePath("link.csv").toStdString(),
                                    no_link);
    Harness h;
    h.load_csv(run_input);
    QVERIFY(click(h.app->tab_analyze, "Run Probit Analysis"));
    h.load_csv(loaded);
    QCOMPARE(h.dialogs->messages(), 0);
    h.app->render_plot();
    h.app->open_3d_plot();
    const auto windows = h.app->findChildren<Plot3DWindow*>();
    QCOMPARE(windows.size(), 1);

    QStringList targets = {run_input, loaded, dir.path() + "/./loaded.csv",
                           dir.path() + "/sub/../run.csv"};
    if (!no_link) targets << dir.filePath("link.csv");
    const QList<std::function<void()>> saves = {
        [&] { click(h.app->tab_export, kCsvButton); },
        [&] { click(h.app->tab_export, kXlsxButton); },
        [&] { click(h.app->tab_export, kPdfButton); },
        [&] { click(h.app->tab_plot, "Save Plot..."); },
        [&] { windows[0]->save_button()->click(); },
    };
    const QStringList before = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    for (int i = 0; i < saves.size(); ++i) {
        for (const QString& target : targets) {
            h.dialogs->clear_messages();
            h.dialogs->save_answers.push_back(target);
            saves[i]();
            const QString what = QString("save %1 to %2").arg(i).arg(target);
            QVERIFY2(h.dialogs->save_answers.isEmpty(), qPrintable(what));
            QCOMPARE(h.dialogs->errors,
                     QStringList("Refusing to write " + QDir::toNativeSeparators(target) +
                                 ": it is the input file"));
            QCOMPARE(h.dialogs->messages(), 1);
        }
    }
    for (const QString& input : {run_input, loaded}) {
        QFile f(input);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), data);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    // another file beside them is written as before
    h.dialogs->clear_messages();
    h.dialogs->save_answers.push_back(dir.filePath("table.csv"));
    QVERIFY(click(h.app->tab_export, kCsvButton));
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(QFile::exists(dir.filePath("table.csv")));
}

void TestExport::report_with_comparisons_and_ratios() {
    QTemporaryDir dir;
    Analysed h;
    QVERIFY(click(h.app->tab_analyze, "Compute Ratios"));
    const QString path = dir.filePath("report.pdf");
    h.dialogs->save_answers.push_back(path);
    QVERIFY(click(h.app->tab_export, kPdfButton));
    QCOMPARE(h.dialogs->messages(), 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
    const QString text = run_tool("pdftotext", {"-layout", path, "-"});
    if (text.isEmpty()) QSKIP("pdftotext is not installed");
    for (const char* expected :
         {"Tovarin Report (v1.1.0)", "Treatment: A", "Treatment: B", "Model Comparison",
          "Parallelism (equal slopes): df=1, ChiSq=1.0020, p=0.3168", "Fieller (parallel)"})
        QVERIFY2(text.contains(expected), expected);
    QCOMPARE(text.count('\f'), 5);  // two pages per treatment, then the closing sections
}

void TestExport::report_without_closing_sections() {
    QTemporaryDir dir;
    Analysed h;
    const QString path = dir.filePath("plain.pdf");
    h.dialogs->save_answers.push_back(path);
    QVERIFY(click(h.app->tab_export, kPdfButton));
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(QFile::exists(path));
    const QString text = run_tool("pdftotext", {path, "-"});
    if (text.isEmpty()) QSKIP("pdftotext is not installed");
    QVERIFY(text.contains("Treatment: B"));
    QVERIFY(!text.contains("Model Comparison"));
    QVERIFY(!text.contains("Toxicity Ratios"));
    // the default Wald limits are confidence limits, headed so over both tables of each
    QCOMPARE(text.count("95% Confidence Limits"), 4);
    QVERIFY(!text.contains("Fiducial"));
}

void TestExport::report_names_the_method_of_the_held_run() {
    QTemporaryDir dir;
    Analysed h;
    h.app->link_combo->setCurrentText("Logit");
    h.app->limits_combo->setCurrentText("Fiducial (Finney)");
    QVERIFY(click(h.app->tab_analyze, "Run Probit Analysis"));
    // the selectors move on after the run; the report shows the run's method
    h.app->link_combo->setCurrentIndex(0);
    h.app->limits_combo->setCurrentIndex(0);
    const QString path = dir.filePath("logit.pdf");
    h.dialogs->save_answers.push_back(path);
    QVERIFY(click(h.app->tab_export, kPdfButton));
    QCOMPARE(h.dialogs->messages(), 0);
    const QString text = run_tool("pdftotext", {path, "-"});
    if (text.isEmpty()) QSKIP("pdftotext is not installed");
    for (const char* expected :
         {"Link: Logit", "Limits: Fiducial (Finney)", "Name of Distribution: Logistic",
          "Heterogeneity h: ", "Logit Analysis on dose"})
        QVERIFY2(text.contains(expected), expected);
    QCOMPARE(text.count("95% Fiducial Limits"), 4);
    QVERIFY(!text.contains("Confidence Limits"));
}

void TestExport::report_names_an_uncorrected_treatment() {
    // no_control.csv: own controls for A, none for B; Abbott corrects A alone
    QTemporaryDir dir;
    Harness h;
    h.load_csv(fixture("no_control.csv"));
    h.app->natural_combo->setCurrentText("Abbott (from controls)");
    QVERIFY(click(h.app->tab_analyze, "Run Probit Analysis"));
    h.app->lcx_entry->setText("50");
    QVERIFY(click(h.app->tab_analyze, "Compute Ratios"));
    const QString path = dir.filePath("uncorrected.pdf");
    h.dialogs->save_answers.push_back(path);
    QVERIFY(click(h.app->tab_export, kPdfButton));
    QCOMPARE(h.dialogs->messages(), 0);
    const QString text = run_tool("pdftotext", {path, "-"});
    if (text.isEmpty()) QSKIP("pdftotext is not installed");
    // B's pages (the third and fourth) carry the note, A's do not; the ratio names B
    const QStringList pages = text.split('\f');
    QVERIFY(pages.size() >= 5);
    const QString note = "no control group: not corrected";
    QVERIFY(!pages[0].contains(note));
    QVERIFY(pages[0].contains("Controls: 1 row, 5/50 dead (10.0 %)"));
    QVERIFY(pages[2].contains("Treatment: B"));
    QVERIFY(pages[2].contains("Note: " + note));
    QVERIFY(pages[4].contains("B: " + note));
}

void TestExport::exports_name_the_digest_of_the_bytes_the_run_read() {
    QTemporaryDir dir;
    QFile fixture_file(fixture("parallel.csv"));
    QVERIFY(fixture_file.open(QIODevice::ReadOnly));
    const QByteArray data = fixture_file.readAll();
    const std::string digest =
        QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
    Harness h;
    h.load_csv(write_file(dir, "run.csv", data));
    QVERIFY(!h.app->input_digest.taken());  // loading reads the file once, for its rows
    QVERIFY(click(h.app->tab_analyze, "Run Probit Analysis"));
    // another file loaded after the run: the exports still name the file the run read
    h.load_csv(fixture("unequal.csv"));
    h.dialogs->save_answers.push_back(dir.filePath("t.xlsx"));
    QVERIFY(click(h.app->tab_export, kXlsxButton));
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(h.app->run_input_digest.taken());
    QVERIFY(!h.app->input_digest.taken());
    const Provenance held = h.app->held_provenance();
    QCOMPARE(held.file, std::string("run.csv"));
    QCOMPARE(held.sha256, digest);

    // a file changed after it was loaded no longer holds the bytes the run read: no digest
    const QString changed = write_file(dir, "changed.csv", data);
    h.load_csv(changed);
    QVERIFY(click(h.app->tab_analyze, "Run Probit Analysis"));
    QFile grown(changed);
    QVERIFY(grown.open(QIODevice::Append));
    grown.write("B,64,20,20\n");
    grown.close();
    h.dialogs->save_answers.push_back(dir.filePath("r.pdf"));
    QVERIFY(click(h.app->tab_export, kPdfButton));
    QCOMPARE(h.dialogs->messages(), 0);
    QCOMPARE(h.app->held_provenance().file, std::string("changed.csv"));
    QCOMPARE(h.app->held_provenance().sha256, std::string());
}

void TestExport::save_dialogs_offer_a_name_from_the_analysed_file() {
    Analysed h;  // parallel.csv
    TovarinApp& a = *h.app;
    a.notebook->setCurrentWidget(a.tab_plot);
    const struct {
        QWidget* tab;
        QString button;
        QString name;
    } cases[] = {
        {a.tab_export, kCsvButton, "parallel_summary.csv"},
        {a.tab_export, kXlsxButton, "parallel_summary.xlsx"},
        {a.tab_export, kPdfButton, "parallel_report.pdf"},
        {a.tab_plot, "Save Plot...", "parallel_plot.png"},
    };
    for (const auto& c : cases) {
        QVERIFY(click(c.tab, c.button));  // cancelled: nothing is written
        QCOMPARE(h.dialogs->save_calls.last().name, c.name);
    }
    // the results' file, not one loaded after the run
    h.load_csv(fixture("unequal.csv"));
    QVERIFY(click(a.tab_export, kPdfButton));
    QCOMPARE(h.dialogs->save_calls.last().name, QString("parallel_report.pdf"));
    QCOMPARE(suggested_file_name("", "report", ".pdf"), QString("report.pdf"));
    QCOMPARE(suggested_file_name("field.2.xlsx", "plot", ".png"), QString("field.2_plot.png"));
    QCOMPARE(h.dialogs->messages(), 0);
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
