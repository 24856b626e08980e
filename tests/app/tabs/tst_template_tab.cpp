// The Template tab: loading into the preview, the error dialogs, the help windows and
// files dropped on the window.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include <QUrl>
#include <new>

#include "app/tabs/result_table.h"
#include "engine/glm/glm.h"
#include "io/csv/csv_reader.h"
#include "io/formats.h"
#include "io/load_table.h"
#include "tests/app/shell/shell_test_support.h"
#include "tests/app/tabs/allocation_cap.h"

using namespace tovarin;
using namespace tovarin::shell_testing;
using tovarin::testing::AllocationCap;

namespace {

QString fixture(const char* name) {
    return QStringLiteral(TOVARIN_SOURCE_DIR "/tests/app/fixtures/") + QString::fromUtf8(name);
}

QStringList names_of(const DoseTable& t) {
    QStringList n;
    for (const Column& c : t.columns) n << QString::fromStdString(cell_text(c.name));
    return n;
}

template <class F>
QString error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

QWidget* window_titled(const TovarinApp& app, const QString& title) {
    QWidget* found = nullptr;
    for (QWidget* w : app.findChildren<QWidget*>())
        if (w->isWindow() && w->windowTitle() == title) found = w;
    return found;
}

}  // namespace

// The closing section of both help windows: every choice of the method selectors and
// "All pairs", with what changes under the links (the right axis) and the rules (GOF df).
void choices_section_names_every_choice(const QString& section) {
    QVERIFY2(section.startsWith("\nCHOICES BEYOND THE BASIC ANALYSIS (Analysis tab)\n"),
             qPrintable(section.left(80)));
    Started s;
    for (QComboBox* c : {s.app->link_combo, s.app->limits_combo, s.app->natural_combo,
                         s.app->gof_combo, s.app->on_failure_combo})
        for (int i = 0; i < c->count(); ++i)
            QVERIFY2(section.contains("  - " + c->itemText(i) + ": "), qPrintable(c->itemText(i)));
    QVERIFY(section.contains("All pairs: "));
    QVERIFY(section.contains("right axis"));
    QVERIFY(section.contains("degrees of freedom"));
    QVERIFY(section.endsWith('\n'));
}

class TemplateTab : public QObject {
    Q_OBJECT
  private slots:
    void layout_of_the_tab() {
        Sandbox box;
        Started s;
        QTreeWidget* tree = s.app->tree;
        QCOMPARE(tree->columnCount(), 5);
        const QStringList heads = {"treatment", "dose", "n", "dead", "replicate"};
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(tree->headerItem()->text(c), heads[c]);
            QCOMPARE(tree->columnWidth(c), 160);
        }
        QVERIFY(!tree->rootIsDecorated());
        QStringList buttons;
        for (auto* b : s.app->tab_template->findChildren<QAbstractButton*>()) buttons << b->text();
        QCOMPARE(buttons, (QStringList{"Open CSV...", "Open Excel...", "Template", "Information",
                                       "Instructions"}));
        QStringList labels;
        for (auto* l : s.app->tab_template->findChildren<QLabel*>())
            if (l->isVisibleTo(s.app.get())) labels << l->text();
        QCOMPARE(labels, (QStringList{"Theme:",
                                      "Columns: dose, n, dead. Optional: treatment "
                                      "(first) and replicate."}));
    }

    void preview_after_load_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("held_columns");
        QTest::newRow("dose n dead only")
            << QByteArray("dose,n,dead\n1,20,2\n2,20,8\n")
            << QList<QStringList>{{"Treatment 1", "1", "20", "2", ""},
                                  {"Treatment 1", "2", "20", "8", ""}}
            << QStringList{"dose", "n", "dead", "treatment", "replicate"};
        QTest::newRow("blanks around Dose")
            << QByteArray("treatment, Dose ,n,dead\nA,1.5,20,3\n")
            << QList<QStringList>{{"A", "1.5", "20", "3", ""}}
            << QStringList{"treatment", " Dose ", "n", "dead", "replicate"};
        QTest::newRow("DOSE in capitals, Treatment with a capital")
            << QByteArray("Treatment,DOSE,N,Dead,Replicate\nB,4,10,5,r1\n")
            << QList<QStringList>{{"B", "4", "10", "5", "r1"}}
            << QStringList{"Treatment", "DOSE", "N", "Dead", "Replicate"};
        QTest::newRow("labels under group only")
            << QByteArray("group,dose,n,dead\nA,1,20,2\nB,1,20,4\n")
            << QList<QStringList>{{"Treatment 1", "1", "20", "2", ""},
                                  {"Treatment 1", "1", "20", "4", ""}}
            << QStringList{"group", "dose", "n", "dead", "treatment", "replicate"};
        QTest::newRow("blank cells and a lacking column")
            << QByteArray("treatment,n,dead,replicate,extra\nA,20,,,x\n,10,1,r2,y\n")
            << QList<QStringList>{{"A", "", "20", "", ""}, {"", "", "10", "1.0", "r2"}}
            << QStringList{"treatment", "n", "dead", "replicate", "extra"};
        QTest::newRow("header without rows")
            << QByteArray("dose,n,dead\n") << QList<QStringList>{}
            << QStringList{"dose", "n", "dead", "treatment", "replicate"};
    }
    void preview_after_load() {
        QFETCH(QByteArray, csv);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, held_columns);
        Sandbox box;
        Started s;
        s.dialogs->open_answers << box.put("data.csv", csv);
        s.app->open_csv();
        QCOMPARE(s.dialogs->errors, QStringList());
        QCOMPARE(preview_rows(s.app->tree), rows);
        QVERIFY(s.app->df.has_value());
        QCOMPARE(names_of(*s.app->df), held_columns);
        QCOMPARE(s.app->df->rows(), static_cast<std::size_t>(rows.size()));
        QVERIFY(!s.app->preview_note->isVisibleTo(s.app.get()));
        for (int r = 0; r < s.app->tree->topLevelItemCount(); ++r)
            QCOMPARE(s.app->tree->topLevelItem(r)->textAlignment(1), int(Qt::AlignCenter));
    }

    void blank_cells_stay_missing_in_the_held_table() {
        Sandbox box;
        Started s;
        s.dialogs->open_answers << box.put("d.csv", "treatment,dose,n,dead\nA,,20,2\n");
        s.app->open_csv();
        QVERIFY(s.app->df->column("dose")->missing(0));
        QVERIFY(is_text(s.app->df->column("replicate")->cell(0)));  // added: empty text
    }

    void second_load_replaces_only_df_and_preview() {
        Sandbox box;
        Started s;
        s.dialogs->open_answers << box.put("a.csv", "dose,n,dead\n1,20,2\n2,20,8\n3,20,9\n")
                                << box.put("b.csv", "dose,n,dead\n7,30,1\n");
        s.app->open_csv();
        QCOMPARE(s.app->tree->topLevelItemCount(), 3);
        s.app->tox_df.add_column(Column::integer("Observations", {3}));  // an earlier run
        s.app->open_csv();
        QCOMPARE(preview_rows(s.app->tree),
                 (QList<QStringList>{{"Treatment 1", "7", "30", "1", ""}}));
        QCOMPARE(s.app->df->rows(), std::size_t{1});
        QCOMPARE(s.app->tox_df.columns.size(), std::size_t{1});
    }

    // Preview rows stand as high as the rows of the Analysis tab's tables.
    void preview_rows_as_high_as_analysis_rows() {
        Sandbox box;
        Started s;
        s.dialogs->open_answers << box.put("d.csv",
                                           "treatment,dose,n,dead\nA,1,20,2\nA,2,20,9\nA,4,20,15\n"
                                           "B,1,20,1\nB,2,20,6\nB,4,20,12\n");
        s.app->open_csv();
        for (auto* b : s.app->tab_analyze->findChildren<QAbstractButton*>())
            if (b->text() == "Run Probit Analysis") b->click();
        QCOMPARE(s.dialogs->errors + s.dialogs->warnings, QStringList());
        QCOMPARE(s.app->tox_tree->row_count(), 2);
        const int summary_row =
            s.app->tox_tree->visualRect(s.app->tox_tree->model()->index(0, 0)).height();
        QVERIFY(summary_row > s.app->tree->fontMetrics().height());
        for (int r : {0, 5})
            QCOMPARE(s.app->tree->visualItemRect(s.app->tree->topLevelItem(r)).height(),
                     summary_row);
    }

    void large_table_previews_first_rows() {
        Sandbox box;
        Started s;
        QByteArray csv("dose,n,dead\n");
        for (int i = 1; i <= 12345; ++i) csv += QByteArray::number(i) + ",20,1\n";
        s.dialogs->open_answers << box.put("big.csv", csv);
        s.app->open_csv();
        QCOMPARE(s.app->df->rows(), std::size_t{12345});
        QCOMPARE(s.app->tree->topLevelItemCount(), 10000);
        QCOMPARE(s.app->tree->topLevelItem(9999)->text(1), QStringLiteral("10000"));
        QVERIFY(s.app->preview_note->isVisibleTo(s.app.get()));
        QCOMPARE(s.app->preview_note->text(),
                 QStringLiteral("Showing the first 10,000 of 12,345 rows (2,345 more not shown)."));
        // a small load afterwards hides the note again
        s.dialogs->open_answers << box.put("small.csv", "dose,n,dead\n1,2,1\n");
        s.app->open_csv();
        QVERIFY(!s.app->preview_note->isVisibleTo(s.app.get()));
    }

    void open_dialog_filters_and_cancel() {
        Sandbox box;
        Started s;
        s.app->open_csv();    // cancelled
        s.app->open_excel();  // cancelled
        QVERIFY(!s.app->df.has_value());
        QCOMPARE(s.dialogs->errors, QStringList());
        QCOMPARE(s.dialogs->open_calls.size(), 2);
        QCOMPARE(s.dialogs->open_calls[0].size(), 1);
        QCOMPARE(s.dialogs->open_calls[0][0].name, QStringLiteral("CSV files"));
        QCOMPARE(s.dialogs->open_calls[0][0].pattern, QStringLiteral("*.csv"));
        QCOMPARE(s.dialogs->open_calls[1].size(), 1);
        QCOMPARE(s.dialogs->open_calls[1][0].name, QStringLiteral("Excel files"));
        QCOMPARE(s.dialogs->open_calls[1][0].pattern, QStringLiteral("*.xlsx;*.xls"));
    }

    // A failed read shows the reader's text after the prefix and keeps table and preview.
    void read_failures_keep_the_held_table() {
        Sandbox box;
        Started s;
        s.dialogs->open_answers << box.put("ok.csv", "dose,n,dead\n1,20,2\n");
        s.app->open_csv();
        const QString missing = box.base.filePath("missing.csv");
        const QString broken = box.put("broken.xlsx", "PK\x03\x04 not really a workbook");
        s.dialogs->open_answers << missing << broken;
        s.app->open_csv();
        s.app->open_excel();
        const QString csv_text = error_of([&] { read_csv(missing.toStdString()); });
        const QString xlsx_text = error_of([&] { read_spreadsheet(broken.toStdString()); });
        QVERIFY(!csv_text.isEmpty() && !xlsx_text.isEmpty());
        QCOMPARE(s.dialogs->errors, (QStringList{"Could not load CSV: " + csv_text,
                                                 "Could not load Excel: " + xlsx_text}));
        QCOMPARE(names_of(*s.app->df),
                 (QStringList{"dose", "n", "dead", "treatment", "replicate"}));
        QCOMPARE(s.app->tree->topLevelItemCount(), 1);
    }

    // A number as a column name: the table is held as read, the preview empty, and the
    // loader's text shown.
    void non_text_header_stops_the_load() {
        Sandbox box;
        Started s;
        s.dialogs->open_answers << box.put("ok.csv", "dose,n,dead\n1,20,2\n")
                                << fixture("numeric_header.xlsx");
        s.app->open_csv();
        s.app->open_excel();
        DoseTable read = read_spreadsheet(fixture("numeric_header.xlsx").toStdString());
        const QString text = error_of([&] { add_default_columns(read); });
        QVERIFY(!text.isEmpty());
        QCOMPARE(s.dialogs->errors, QStringList{"Could not load Excel: " + text});
        QVERIFY(s.app->df.has_value());
        QCOMPARE(s.app->df->columns.size(), std::size_t{3});  // no added columns
        QCOMPARE(s.app->df->rows(), std::size_t{2});
        QCOMPARE(s.app->tree->topLevelItemCount(), 0);
    }

    // Memory running out while the default columns are added: the earlier table and its
    // preview stay held.
    void out_of_memory_keeps_the_held_table() {
        Sandbox box;
        Started s;
        s.dialogs->open_answers << box.put("ok.csv", "dose,n,dead\n1,20,2\n2,20,8\n");
        s.app->open_csv();
        const std::size_t rows = 1'500'000;
        DoseTable big;
        big.add_column(Column::real("dose", std::vector<double>(rows, 1.0)));
        big.add_column(Column::integer("n", std::vector<std::int64_t>(rows, 20)));
        big.add_column(Column::integer("dead", std::vector<std::int64_t>(rows, 2)));
        bool refused = false;
        {
            // an added column holds its one value, so the first Column allocated fails
            AllocationCap cap(sizeof(Column));
            try {
                s.app->load_table(std::move(big));
            } catch (const std::bad_alloc&) {
                refused = true;
            }
        }
        QVERIFY(refused);
        QVERIFY(s.app->df.has_value());
        QCOMPARE(s.app->df->rows(), std::size_t{2});
        QCOMPARE(names_of(*s.app->df),
                 (QStringList{"dose", "n", "dead", "treatment", "replicate"}));
        QCOMPARE(s.app->tree->topLevelItemCount(), 2);
    }

    void template_workbook() {
        Sandbox box;
        Started s;
        s.app->open_excel_template();
        QCOMPARE(s.dialogs->errors, QStringList{"Excel template not found."});
        QVERIFY(!s.app->df.has_value());

        box.put("assets/template_data.xlsx", "garbage");
        s.app->open_excel_template();
        QCOMPARE(s.dialogs->errors.size(), 2);
        QVERIFY(s.dialogs->errors[1].startsWith("Could not load Excel: "));
        QVERIFY(s.dialogs->errors[1].size() > QStringLiteral("Could not load Excel: ").size());
        QVERIFY(!s.app->df.has_value());

        QFile shipped(QStringLiteral(TOVARIN_SOURCE_DIR "/assets/template_data.xlsx"));
        if (!shipped.open(QIODevice::ReadOnly)) QSKIP("assets/template_data.xlsx not in the tree");
        box.put("assets/template_data.xlsx", shipped.readAll());
        s.app->open_excel_template();
        QCOMPARE(s.dialogs->errors.size(), 2);
        QVERIFY(s.app->df.has_value());
        QVERIFY(s.app->df->rows() > 0);
        QCOMPARE(s.app->tree->topLevelItemCount(), static_cast<int>(s.app->df->rows()));
    }

    void help_windows_close_on_escape() {
        Sandbox box;
        Started s;
        for (const char* title : {"Information", "Instructions"}) {
            if (QString(title) == "Information")
                s.app->show_information();
            else
                s.app->show_instructions();
            QWidget* win = window_titled(*s.app, title);
            QVERIFY(win);
            win->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(win));
            QPointer<QWidget> alive(win);
            // the focus in the text: the key still closes the window
            auto* area = win->findChild<QPlainTextEdit*>();
            area->setFocus();
            QTest::keyClick(area, Qt::Key_Escape);
            QTRY_VERIFY(!alive || !alive->isVisible());
        }
    }

    void information_window() {
        Sandbox box;
        Started s;
        s.app->show_information();
        QWidget* win = window_titled(*s.app, "Information");
        QVERIFY(win);
        QCOMPARE(win->size(), QSize(820, 620));
        auto* area = win->findChild<QPlainTextEdit*>();
        QVERIFY(area && !area->isReadOnly());
        QCOMPARE(area->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        const QStringList lines = {
            "• Data: CSV or Excel (.xlsx). For Excel, default sheet 'Data'.",
            "• Columns: dose, n, dead; optional 'treatment' and 'replicate'.",
            "• Replicates: used to inflate SE via heterogeneity g (Pearson χ²/df) and optional "
            "pooling notes.",
            "• GOF: Pearson χ² with DF = unique doses − 2 (adequate if p > 0.05).",
            "• Plot: per-treatment color/marker, X scale (linear/log10), 3D Probit curve "
            "(Dose×Mortality×Probit).",
            "• Right Y axis shows Probit 3–7 aligned to Mortality (2–98%).",
            "• Analysis tab: now includes Model Comparison (Parallelism, Equality) and Toxicity "
            "Ratios.",
            "• Exports: plot (PNG/JPG/TIFF/PDF), toxicity table (CSV/XLSX), PDF report (now "
            "with comparisons & ratios).",
        };
        // the texts above, then the section on the choices beyond them
        const QString text = area->toPlainText();
        QVERIFY(text.startsWith(lines.join('\n') + '\n'));
        choices_section_names_every_choice(text.mid(lines.join('\n').size() + 1));
        s.app->show_information();  // each click one more window
        int n = 0;
        for (QWidget* w : s.app->findChildren<QWidget*>())
            n += (w->isWindow() && w->windowTitle() == "Information") ? 1 : 0;
        QCOMPARE(n, 2);
    }

    void keyboard_shortcuts() {
        Sandbox box;
        Started s;
        TovarinApp& app = *s.app;
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        // the dialog's filters tell which of the two open commands ran
        QTest::keyClick(&app, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(s.dialogs->open_calls.size(), 1);
        QCOMPARE(s.dialogs->open_calls[0][0].pattern, QStringLiteral("*.csv"));
        QTest::keyClick(&app, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(s.dialogs->open_calls.size(), 2);
        QVERIFY(s.dialogs->open_calls[1][0].pattern.contains("*.xlsx"));
        QTest::keyClick(&app, Qt::Key_F1);
        QVERIFY(window_titled(app, "Instructions"));
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QTest::keyClick(&app, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!app.isVisible());
        QCOMPARE(s.dialogs->errors.size() + s.dialogs->warnings.size(), 0);
    }

    void instructions_window() {
        Sandbox box;
        Started s;
        s.app->show_instructions();
        QWidget* win = window_titled(*s.app, "Instructions");
        QVERIFY(win);
        QCOMPARE(win->size(), QSize(980, 700));
        auto* area = win->findChild<QPlainTextEdit*>();
        QVERIFY(area);
        QCOMPARE(area->textCursor().position(), 0);
        QVERIFY(area->toPlainText().endsWith('\n'));
        const QStringList got = area->toPlainText().chopped(1).split('\n');
        // the text of the model facility's refusal of a non-numeric column
        const QString glm_text = error_of([] {
            Eigen::MatrixXd X(2, 2);
            X << 1, std::nan(""), 1, 1;
            fit_probit_glm(Eigen::Vector2d(0.1, 0.5), X, {"const", "log10dose"},
                           Eigen::Vector2d(10, 10));
        });
        QVERIFY(!glm_text.isEmpty());
        const QStringList want = {
            "DETAILED GUIDE",
            "1) Prepare your spreadsheet with the mandatory columns: dose, n, dead.",
            "   • Optional: treatment (first column) and replicate.",
            "   • Doses must be positive; you may use decimal point or comma — the program "
            "accepts both.",
            "2) Template tab → Open Excel/CSV and select your file.",
            "3) Analysis tab → click 'Run Probit Analysis'.",
            "   • Check GOF: the model is ADEQUATE when p(Pearson χ²) > 0.05.",
            "4) Between-treatment comparisons (Parallelism/Equality):",
            "   • Click 'Compute Comparisons'.",
            "   • Parallelism (p≥0.05) → equal slopes; Equality (p≥0.05) → coincident curves.",
            "   • The option 'Adjust by heterogeneity (g)' applies the lack-of-fit inflation "
            "(Pearson χ²/df) to the LRT.",
            "5) Toxicity ratios (Robertson–Preisler / Delta):",
            "   • Enter LCx (e.g., 50, 90) and choose the reference treatment.",
            "   • Click 'Compute Ratios'. If parallelism is accepted, the Fieller (parallel) "
            "method is used; otherwise, the Delta method.",
            "6) Plots: Plot tab → Render Plot. Adjust width/height, choose X scale "
            "(linear/log10), and Save.",
            "7) Exports: Export tab → toxicity table (CSV/XLSX) and PDF report.",
            "8) Citation: Copy Citation tab → choose a style and click Copy.",
            "",
            "FORMATTING TIPS & COMMON ERRORS",
            "• If you see the error '" + glm_text + "', ensure columns dose, n, dead are numeric.",
            "  - This version automatically converts comma decimals and removes invalid rows.",
            "• Each treatment must have at least 2 distinct doses to fit the probit model.",
            "• 'replicate' (if present) can be any text/ID; it is added as a fixed intercept "
            "effect and contributes to the heterogeneity factor g.",
            "• LCx outside the 0–100 range are ignored; use 50, 90, 95, etc.",
            "",
            "QUICK START",
            "1) Prepare your sheet with mandatory columns: dose, n, dead. Optional: treatment "
            "(first), replicate.",
            "2) Template tab → Open file. Analysis tab → Run Probit Analysis.",
            "3) Goodness-of-fit: model is ADEQUATE when Pearson Chi-Square p > 0.05.",
            "4) Comparisons: click 'Compute Comparisons' → Parallelism & Equality tests.",
            "5) Toxicity ratios: set LCx and reference → 'Compute Ratios' (Fieller under "
            "parallelism; Delta otherwise).",
            "6) Plots: adjust size/scale and Save. Exports: CSV/XLSX table and PDF report.",
            "7) Copy Citation: choose style → Copy.",
        };
        QCOMPARE(want.size(), 33);
        QVERIFY(got.size() >= 33);
        for (int i = 0; i < 33; ++i) QCOMPARE(got[i], want[i]);
        // the closing section on the goodness-of-fit degrees of freedom names both rules
        QStringList closing = got.mid(33);
        const int choices = closing.indexOf("CHOICES BEYOND THE BASIC ANALYSIS (Analysis tab)");
        QVERIFY(choices > 0);
        choices_section_names_every_choice(closing.mid(choices - 1).join('\n') + '\n');
        closing = closing.mid(0, choices - 1);
        QCOMPARE(closing.size(), 7);
        QCOMPARE(closing[0], QString());
        QVERIFY(closing[1].startsWith("GOODNESS-OF-FIT DEGREES OF FREEDOM"));
        const QString section = closing.join('\n');
        for (const char* rule : {"distinct doses \u2212 2", "rows \u2212 parameters"})
            QVERIFY2(section.contains(QString::fromUtf8(rule)), rule);
        QVERIFY(section.contains("replicate"));
        QVERIFY(section.contains("Fiducial"));
    }

    void dropped_files_load_by_extension() {
        Sandbox box;
        Started s;
        auto drop = [&](const QString& path) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(path)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(s.app.get(), &enter);
            if (!enter.isAccepted()) return false;
            QDropEvent ev(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(s.app.get(), &ev);
            return true;
        };
        QVERIFY(!drop(box.put("notes.txt", "dose,n,dead\n1,2,1\n")));
        QVERIFY(!s.app->df.has_value());
        QVERIFY(drop(box.put("data.CSV", "dose,n,dead\n1,20,2\n")));
        QCOMPARE(s.app->tree->topLevelItemCount(), 1);
        QVERIFY(drop(box.put("broken.xlsx", "nope")));
        QCOMPARE(s.dialogs->errors.size(), 1);
        QVERIFY(s.dialogs->errors[0].startsWith("Could not load Excel: "));
        QCOMPARE(s.app->tree->topLevelItemCount(), 1);
    }
};

QTEST_MAIN(TemplateTab)
#include "tst_template_tab.moc"
