// The Analysis tab's result tables read their cells from the held results when shown: every
// text, tooltip, alignment, width and colour as the item tables that were filled cell by cell
// showed them; selecting, copying, sorting and fitting the columns.

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app/shell/tovarin_app.h"
#include "app/tabs/result_table.h"
#include "app/tabs/table_view_format.h"
#include "engine/joint/pair_ratios.h"
#include "engine/session/result_texts.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

// A: no partial kill (not fitted under "go on"); B: its own controls; C: none (left
// uncorrected under Abbott); W: a slope that is not significant (limits not estimable).
const QByteArray kMixed =
    "treatment,dose,n,dead\nA,1,5,0\nA,2,5,0\nA,4,5,5\nA,8,5,5\n"
    "B,0,50,5\nB,1,20,4\nB,2,20,7\nB,4,20,11\nB,8,20,15\nB,16,20,18\n"
    "C,1,20,3\nC,2,20,6\nC,4,20,10\nC,8,20,14\nC,16,20,17\n"
    "W,0,40,4\nW,1,20,9\nW,2,20,6\nW,4,20,12\nW,8,20,11\n";

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList texts(const TextRow& row) {
    QStringList out;
    for (const std::string& s : row) out << q(s);
    return out;
}

// The tables as the window filled them item by item before: one centred item per cell, the
// notes set as tooltips of the given cells.
std::unique_ptr<QTreeWidget> item_summary(TovarinApp& a) {
    auto t = std::make_unique<QTreeWidget>();
    t->setColumnCount(12);
    for (std::size_t row = 0; row < a.tox_df.rows(); ++row) {
        QStringList values;
        for (const Column& c : a.tox_df.columns) values << q(cell_text(c.cell(row)));
        add_centred_row(t.get(), values);
        QTreeWidgetItem* item = t->topLevelItem(static_cast<int>(row));
        const std::string label = cell_text(a.tox_df.columns[0].cell(row));
        if (const auto r = a.results.find(label); r != a.results.end()) {
            set_note_tooltip(item, {7, 8}, r->second.limits_note);
            set_note_tooltip(item, {0}, r->second.control_note);
        } else if (const auto f = a.session.failures.find(label); f != a.session.failures.end()) {
            set_note_tooltip(item, {11}, f->second.reason);
        }
    }
    return t;
}

std::unique_ptr<QTreeWidget> item_ratios(const RatioTable& table) {
    auto t = std::make_unique<QTreeWidget>();
    t->setColumnCount(7);
    for (const TextRow& r : ratio_rows(table)) add_centred_row(t.get(), texts(r));
    for (std::size_t i = 0; i < table.size(); ++i) {
        QTreeWidgetItem* item = t->topLevelItem(static_cast<int>(i));
        const RatioRow& r = table[i];
        set_note_tooltip(item, {4}, r.limits_note);
        set_note_tooltip(item, {3}, r.control_note);
        set_note_tooltip(item, {6},
                         r.limits_note.empty() || r.control_note.empty()
                             ? r.limits_note + r.control_note
                             : r.limits_note + "; " + r.control_note);
    }
    return t;
}

std::unique_ptr<QTreeWidget> item_comparison(const CombinedFit& fit) {
    auto t = std::make_unique<QTreeWidget>();
    t->setColumnCount(5);
    for (const TextRow& row : comparison_rows(*fit.tests)) add_centred_row(t.get(), texts(row));
    return t;
}

struct Cells {
    QList<QStringList> texts, tips;
    QList<QList<int>> alignments;
};

Cells cells_of(const QTreeWidget& t) {
    Cells out;
    for (int r = 0; r < t.topLevelItemCount(); ++r) {
        QStringList text, tip;
        QList<int> align;
        for (int c = 0; c < t.columnCount(); ++c) {
            text << t.topLevelItem(r)->text(c);
            tip << t.topLevelItem(r)->toolTip(c);
            align << t.topLevelItem(r)->textAlignment(c);
        }
        out.texts << text;
        out.tips << tip;
        out.alignments << align;
    }
    return out;
}

Cells cells_of(const ResultTable& t) {
    Cells out;
    for (int r = 0; r < t.row_count(); ++r) {
        QStringList text, tip;
        QList<int> align;
        for (int c = 0; c < t.model()->columnCount(); ++c) {
            text << t.text(r, c);
            tip << t.tool_tip(r, c);
            align << alignment_of(&t, r, c);
        }
        out.texts << text;
        out.tips << tip;
        out.alignments << align;
    }
    return out;
}

int non_empty(const QList<QStringList>& cells) {
    int n = 0;
    for (const QStringList& row : cells)
        for (const QString& s : row) n += s.isEmpty() ? 0 : 1;
    return n;
}

// The mixed table analysed under Abbott and "go on", compared and with every pair's ratios.
struct Mixed : Harness {
    QTemporaryDir dir;
    Mixed() {
        load_csv(write_file(dir, "mixed.csv", kMixed));
        app->natural_combo->setCurrentText("Abbott (from controls)");
        app->on_failure_combo->setCurrentText("Report it and go on");
        click(app->tab_analyze, "Run Probit Analysis");
        click(app->tab_analyze, "Compute Comparisons");
        app->ref_combo->setCurrentText(ALL_PAIRS);
        click(app->tab_analyze, "Compute Ratios");
        app->notebook->setCurrentWidget(app->tab_analyze);
    }
};

// Where the view draws a cell, in its viewport.
QPoint cell_centre(const ResultTable* t, int row, int column) {
    return t->visualRect(t->model()->index(row, column)).center();
}

}  // namespace

class TestResultTables : public QObject {
    Q_OBJECT
  private slots:
    void cells_as_the_item_tables_showed();
    void rows_and_colours_as_the_preview();
    void selected_cells_copy_as_tab_separated_text();
    void context_menu_copies_and_fits();
    void header_click_sorts_the_view_only();
    void cut_cell_shows_its_whole_text();
    void each_run_scrolls_back_to_the_treatment_column();
};

void TestResultTables::cells_as_the_item_tables_showed() {
    Mixed h;
    TovarinApp& a = *h.app;
    QCOMPARE(h.dialogs->messages(), 0);
    QVERIFY(a.session.failures.count("A") == 1);
    QVERIFY(a.ratios_df && a.ratios_df->size() == 6);  // 3 fitted treatments, both LCx

    struct Case {
        const char* name;
        ResultTable* shown;
        std::unique_ptr<QTreeWidget> items;
        int tips;  // at least this many cells with a note
    };
    Case cases[] = {{"summary", a.tox_tree, item_summary(a), 3},
                    {"comparison", a.cmp_tree, item_comparison(*a.combo), 0},
                    {"ratios", a.rat_tree, item_ratios(*a.ratios_df), 4}};
    for (Case& c : cases) {
        const Cells want = cells_of(*c.items);
        const Cells got = cells_of(*c.shown);
        QVERIFY2(!want.texts.isEmpty(), c.name);
        QCOMPARE(got.texts, want.texts);
        QCOMPARE(got.tips, want.tips);
        QCOMPARE(got.alignments, want.alignments);
        QVERIFY2(non_empty(want.tips) >= c.tips, c.name);
    }
    // the failed treatment's reason, the uncorrected one's note, the weak slope's limits
    QVERIFY(!a.tox_tree->tool_tip(0, 11).isEmpty());
    QCOMPARE(a.tox_tree->tool_tip(2, 0), QString("no control group: not corrected"));
    QVERIFY(!a.tox_tree->tool_tip(3, 7).isEmpty());

    // an empty ratio table shows its placeholder row, as before
    a.ratios_df->clear();
    a.rat_tree->show_rows(a.ratio_rows_shown());
    QCOMPARE(cells_of(*a.rat_tree).texts, cells_of(*item_ratios(*a.ratios_df)).texts);
}

void TestResultTables::rows_and_colours_as_the_preview() {
    Mixed h;
    TovarinApp& a = *h.app;
    QCoreApplication::processEvents();
    // rows as high as the preview's, every column at its width
    const int row_h = a.tox_tree->visualRect(a.tox_tree->model()->index(0, 0)).height();
    QCOMPARE(row_h, qobject_cast<HeadingTable*>(a.tree)->row_height());
    for (auto [t, width] : {std::pair{a.tox_tree, 120}, {a.cmp_tree, 140}, {a.rat_tree, 140}})
        for (int c = 0; c < t->model()->columnCount(); ++c) QCOMPARE(t->columnWidth(c), width);
    // the themes colour them as the preview: rows, the area behind them and the headings
    for (const char* theme : {"Light", "Dark"}) {
        a.set_theme_var(theme);
        QCoreApplication::processEvents();
        for (ResultTable* t : {a.tox_tree, a.cmp_tree, a.rat_tree}) {
            const QImage shot = t->viewport()->grab().toImage();
            const QImage preview = a.tree->viewport()->grab().toImage();
            // a corner below the last row: the table's field colour
            QCOMPARE(shot.pixelColor(shot.width() - 3, shot.height() - 3),
                     preview.pixelColor(preview.width() - 3, preview.height() - 3));
            QCOMPARE(t->palette().color(QPalette::Text), a.tree->palette().color(QPalette::Text));
            QCOMPARE(t->header()->palette().color(QPalette::Window),
                     a.tree->header()->palette().color(QPalette::Window));
        }
    }
}

void TestResultTables::selected_cells_copy_as_tab_separated_text() {
    Mixed h;
    ResultTable* t = h.app->rat_tree;
    QClipboard* clip = QApplication::clipboard();
    clip->clear();
    // Ctrl-click two cells of two rows: the heading row, then their rows, blank where not chosen
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell_centre(t, 0, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ControlModifier, cell_centre(t, 2, 3));
    t->setFocus();
    QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clip->text(), "Reference\tRatio\n" + t->text(0, 1) + "\t\n\t" + t->text(2, 3) + "\n");

    // Shift-click: the rectangle
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell_centre(t, 1, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell_centre(t, 2, 1));
    QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clip->text(), "LCx\tReference\n" + t->text(1, 0) + "\t" + t->text(1, 1) + "\n" +
                               t->text(2, 0) + "\t" + t->text(2, 1) + "\n");

    // Ctrl+A: every row under the headings
    QTest::keyClick(t, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = clip->text().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + t->row_count());
    QCOMPARE(lines[0], QString("LCx\tReference\tTarget\tRatio\tCI95\tMethod\tNote"));
    QCOMPARE(lines[3].split('\t'), row_texts(t, 2));
}

void TestResultTables::context_menu_copies_and_fits() {
    Mixed h;
    for (ResultTable* t : {h.app->tox_tree, h.app->cmp_tree, h.app->rat_tree}) {
        std::unique_ptr<QMenu> menu(t->make_context_menu(nullptr));
        QStringList names;
        for (QAction* act : menu->actions()) names << act->text();
        QCOMPARE(names, (QStringList{"Copy", "Copy all", "Fit columns to contents"}));
        QVERIFY(!menu->actions()[0]->isEnabled());  // nothing selected yet

        menu->actions()[1]->trigger();
        const QStringList lines = QApplication::clipboard()->text().split('\n');
        QCOMPARE(lines[0], t->headings().join('\t'));
        QCOMPARE(lines[1].split('\t'), row_texts(t, 0));
        QCOMPARE(lines.size(), t->row_count() + 2);  // the last line ends too

        // fitted, no cell or heading of the view is cut
        menu->actions()[2]->trigger();
        for (int c = 0; c < t->model()->columnCount(); ++c) {
            int widest = t->header()->sectionSizeHint(c);
            for (int r = 0; r < t->row_count(); ++r)
                widest = std::max(widest, t->fontMetrics().horizontalAdvance(t->text(r, c)));
            QVERIFY2(t->columnWidth(c) >= widest, qPrintable(t->headings()[c]));
        }
    }
}

void TestResultTables::header_click_sorts_the_view_only() {
    Mixed h;
    TovarinApp& a = *h.app;
    ResultTable* t = a.rat_tree;
    const QList<QStringList> held = rows_of(t);
    const RatioTable before = *a.ratios_df;
    QHeaderView* head = t->header();
    const auto click_heading = [&](int column) {
        const int x = head->sectionViewportPosition(column) + head->sectionSize(column) / 2;
        QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, QPoint(x, head->height() / 2));
    };
    // the ratio's values ascending, then descending, then the held order again
    click_heading(3);
    QList<double> ratios;
    for (int r = 0; r < t->row_count(); ++r) ratios << t->text(r, 3).toDouble();
    QVERIFY(std::is_sorted(ratios.begin(), ratios.end()));
    QVERIFY(rows_of(t) != held);
    click_heading(3);
    for (int r = 1; r < t->row_count(); ++r)
        QVERIFY(t->text(r - 1, 3).toDouble() >= t->text(r, 3).toDouble());
    // the held ratios keep their order, the held row of a view row is found
    QCOMPARE(a.ratios_df->size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        QCOMPARE((*a.ratios_df)[i].ratio, before[i].ratio);
    QCOMPARE(row_texts(t, 0), held[t->held_row(0)]);
    click_heading(3);
    QCOMPARE(rows_of(t), held);

    // numbers by value, not as text: the summary's trials 20-row groups against 100
    ResultTable* tox = a.tox_tree;
    const int x = tox->header()->sectionViewportPosition(2) + 10;
    QTest::mouseClick(tox->header()->viewport(), Qt::LeftButton, {},
                      QPoint(x, tox->header()->height() / 2));
    QList<int> trials;
    for (int r = 0; r < tox->row_count(); ++r) trials << tox->text(r, 2).toInt();
    QVERIFY(std::is_sorted(trials.begin(), trials.end()));
    QCOMPARE(trials, (QList<int>{20, 80, 100, 100}));
}

void TestResultTables::cut_cell_shows_its_whole_text() {
    Mixed h;
    TovarinApp& a = *h.app;
    a.resize(1280, 900);
    QCoreApplication::processEvents();
    ResultTable* t = a.rat_tree;
    // the Note column (140 px) cuts the method's note; the ratio's number fits
    int note_row = -1;
    for (int r = 0; r < t->row_count() && note_row < 0; ++r)
        if (t->fontMetrics().horizontalAdvance(t->text(r, 6)) > t->columnWidth(6)) note_row = r;
    QVERIFY(note_row >= 0);
    t->scrollTo(t->model()->index(note_row, 6));
    QCoreApplication::processEvents();
    const auto tip_at = [&](int row, int column) {
        QToolTip::hideText();
        const QPoint at = cell_centre(t, row, column);
        QHelpEvent help(QEvent::ToolTip, at, t->viewport()->mapToGlobal(at));
        QApplication::sendEvent(t->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString note = t->tool_tip(note_row, 6);
    QCOMPARE(tip_at(note_row, 6),
             note.isEmpty() ? t->text(note_row, 6) : t->text(note_row, 6) + '\n' + note);
    QCOMPARE(tip_at(note_row, 3), t->tool_tip(note_row, 3));  // not cut: its note only
}

void TestResultTables::each_run_scrolls_back_to_the_treatment_column() {
    Mixed h;
    TovarinApp& a = *h.app;
    a.resize(900, 900);  // narrower than the summary's 12 columns
    QCoreApplication::processEvents();
    QScrollBar* bar = a.tox_tree->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    a.rat_tree->horizontalScrollBar()->setValue(a.rat_tree->horizontalScrollBar()->maximum());
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 0);
    QCOMPARE(a.tox_tree->header()->sectionViewportPosition(0), 0);
}

QTEST_MAIN(TestResultTables)
#include "tst_result_tables.moc"
