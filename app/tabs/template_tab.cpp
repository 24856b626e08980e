// The Template tab: theme selector, table loading, the preview and the help windows.

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <new>
#include <optional>

#include "app/shell/help_texts.h"
#include "app/shell/off_loop.h"
#include "app/shell/resources.h"
#include "app/shell/themes.h"
#include "app/shell/tovarin_app.h"
#include "app/shell/window_fit.h"
#include "app/tabs/elided_label.h"
#include "app/tabs/table_view_format.h"
#include "io/formats.h"
#include "io/load_table.h"
#include "io/sheet/study_sheet.h"
#include "platform/input_file.h"

namespace tovarin {
namespace {

// Rows shown in the preview; the held table always keeps every row.
constexpr std::size_t kPreviewRows = 10000;

const char* const kPreviewColumns[] = {"treatment", "dose", "n", "dead", "replicate"};

QString error_text(const std::exception& e, const QString& path) {
    return QString::fromStdString(load_failure_text(e, path.toStdString()));
}

// Closes its window when Escape is pressed in the widgets it watches.
class EscapeCloses : public QObject {
  public:
    explicit EscapeCloses(QWidget* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            window_->close();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* window_;
};

// A help window owned by the main window: a word-wrapped, editable text area.
QPlainTextEdit* open_text_window(QWidget* owner, const QString& title, int w, int h,
                                 const QString& text) {
    auto* win = new QWidget(owner, Qt::Window);
    win->setAttribute(Qt::WA_DeleteOnClose);
    win->setWindowTitle(title);
    resize_to_fit_screen(win, QSize(w, h));
    auto* lay = new QVBoxLayout(win);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* area = new QPlainTextEdit(win);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setWordWrapMode(QTextOption::WordWrap);
    lay->addWidget(area);
    area->moveCursor(QTextCursor::End);
    area->insertPlainText(text);
    // Escape closes it, the focus in the text too
    auto* escape = new EscapeCloses(win);
    win->installEventFilter(escape);
    area->installEventFilter(escape);
    win->show();
    return area;
}

}  // namespace

void TovarinApp::_build_template_tab() {
    auto* col = new QVBoxLayout(tab_template);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* header = new QWidget(tab_template);
    header->setProperty(THEMED_FRAME_PROPERTY, true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);
    row->addWidget(new QLabel(QStringLiteral("Theme:"), header));
    row->addSpacing(6);
    theme_combo = new QComboBox(header);
    theme_combo->setObjectName(QStringLiteral("theme_combo"));
    theme_combo->addItems({QStringLiteral("Light"), QStringLiteral("Dark")});
    theme_combo->setMinimumContentsLength(8);
    theme_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // every choice in the selector is a write of theme_var, the same value again included
    connect(theme_combo, &QComboBox::activated, this, [this](int) { switch_theme(); });
    row->addWidget(theme_combo);

    const std::pair<const char*, void (TovarinApp::*)()> buttons[] = {
        {"Open CSV...", &TovarinApp::open_csv},
        {"Open Excel...", &TovarinApp::open_excel},
        {"Template", &TovarinApp::open_excel_template},
        {"Information", &TovarinApp::show_information},
        {"Instructions", &TovarinApp::show_instructions},
    };
    for (const auto& [text, handler] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(text), header);
        connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
        row->addSpacing(6);
        row->addWidget(b);
        row->addSpacing(6);
    }
    row->addStretch(1);
    col->addWidget(header);

    auto* hint = new QLabel(
        QStringLiteral("Columns: dose, n, dead. Optional: treatment (first) and replicate."),
        tab_template);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* hint_box = new QHBoxLayout;
    hint_box->setContentsMargins(10, 0, 10, 0);
    hint_box->addWidget(hint);
    hint_box->addSpacing(16);
    lbl_loaded = new ElidedLabel(tab_template);  // a long name never widens the window
    lbl_loaded->setObjectName(QStringLiteral("lbl_loaded"));
    lbl_loaded->hide();
    hint_box->addWidget(lbl_loaded, 1);
    col->addLayout(hint_box);
    auto* study_box = new QHBoxLayout;
    study_box->setContentsMargins(10, 6, 10, 0);
    study_box->addWidget(build_study_form(tab_template, study_edits));
    col->addLayout(study_box);

    QStringList headings;
    for (const char* c : kPreviewColumns) headings << QString::fromUtf8(c);
    tree = new HeadingTable(headings, 160, 18, tab_template);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* tree_box = new QVBoxLayout;
    tree_box->setContentsMargins(10, 10, 10, 10);
    tree_box->setSpacing(4);
    tree_box->addWidget(tree, 1);
    preview_note = new QLabel(tab_template);
    preview_note->setObjectName(QStringLiteral("preview_note"));
    preview_note->hide();
    tree_box->addWidget(preview_note);
    col->addLayout(tree_box, 1);
}

QString TovarinApp::theme_var() const {
    return theme_combo ? theme_combo->currentText() : QStringLiteral("Light");
}

void TovarinApp::set_theme_var(const QString& v) {
    if (theme_combo) {
        const int i = theme_combo->findText(v);
        if (i >= 0) theme_combo->setCurrentIndex(i);
    }
    switch_theme();
}

bool TovarinApp::_load_path(const InputKind& kind, const QString& path) {
    try {
        // the reader on a worker thread: a table of millions of rows takes a second or so
        const std::string file = path.toStdString();
        load_table(run_off_loop([&kind, &file] { return read_table_as(kind, file); }));
        // a workbook's "Study" sheet fills the form's fields it names
        fill_study(study_edits, read_study_sheet(kind, path.toStdString()));
        remember_input(path);
        show_sources();
        return true;
    } catch (const std::exception& e) {
        dialogs().error(QString::fromStdString(load_failure_prefix(kind)) + error_text(e, path));
        return false;
    }
}

void TovarinApp::_open(const InputKind& kind) {
    const QString name = QString::fromUtf8(QByteArrayView(kind.filter_name));
    const auto path = dialogs().open_file({{name, QString::fromStdString(filter_patterns(kind))}});
    if (!path || path->isEmpty()) return;
    if (_load_path(kind, *path)) dialogs().start_in(QFileInfo(*path).absolutePath());
}

void TovarinApp::open_csv() { _open(kCsvInput); }

void TovarinApp::open_excel() { _open(kExcelInput); }

void TovarinApp::open_excel_template() {
    const QString path = RES(QStringLiteral("template_data.xlsx"));
    if (!QFileInfo::exists(path)) {
        dialogs().error(QStringLiteral("Excel template not found."));
        return;
    }
    _load_path(kExcelInput, path);
}

void TovarinApp::remember_input(const QString& path) {
    input_name = QFileInfo(path).fileName().toStdString();
    input_path = path.toStdString();  // UTF-8, as the readers take it
    input_digest = InputDigest(input_path);
}

void TovarinApp::load_table(DoseTable table) {
    std::optional<DoseTable> earlier = std::move(df);
    df = std::move(table);
    try {
        add_default_columns(*df);
    } catch (const std::bad_alloc&) {
        // out of memory: the earlier table and its preview stay as they were
        df = std::move(earlier);
        throw;
    } catch (...) {
        // a name that is not text: the table is held as given, the preview emptied
        if (tree) tree->clear();
        if (preview_note) preview_note->hide();
        throw;
    }
    earlier.reset();
    ++load_serial;
    refresh_time_columns();
    if (tree) tree->clear();
    if (preview_note) preview_note->hide();
    if (!tree) return;

    const Column* cols[5];
    for (int i = 0; i < 5; ++i) cols[i] = df->column(kPreviewColumns[i]);
    const std::size_t total = df->rows();
    const std::size_t shown = std::min(total, kPreviewRows);
    // rows as high as those of the Analysis tab's tables
    const auto* heading = qobject_cast<HeadingTable*>(tree);
    const int row_h = heading ? heading->row_height() : 0;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(shown));
    for (std::size_t r = 0; r < shown; ++r) {
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < 5; ++c) {
            if (cols[c]) item->setText(c, QString::fromStdString(cell_text(cols[c]->cell(r))));
            item->setTextAlignment(c, Qt::AlignCenter);
        }
        if (row_h > 0)
            item->setSizeHint(
                0, QSize(tree->fontMetrics().horizontalAdvance(item->text(0)) + 12, row_h));
        items.append(item);
    }
    tree->addTopLevelItems(items);
    if (shown < total && preview_note) {
        preview_note->setText(
            QStringLiteral("Showing the first %L1 of %L2 rows (%L3 more not shown).")
                .arg(shown)
                .arg(total)
                .arg(total - shown));
        preview_note->show();
    }
}

void TovarinApp::show_sources() {
    const auto set = [](QLabel* label, const QString& text) {
        if (!label) return;
        label->setText(text);
        label->setToolTip(text);
        label->setVisible(!text.isEmpty());
    };
    const QString loaded = QString::fromStdString(input_name);
    const auto rows = [](std::size_t n) {
        return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? "row" : "rows");
    };
    set(lbl_loaded, df && !loaded.isEmpty()
                        ? QStringLiteral("Loaded: %1 \u2014 %2 read").arg(loaded, rows(df->rows()))
                        : QString());
    if (!tcol) {  // no run held
        set(lbl_run_source, QString());
        return;
    }
    const QString analysed = QString::fromStdString(run_input_name);
    if (run_load_serial != load_serial) {
        set(lbl_run_source,
            QStringLiteral("Results are from %1; loaded: %2 \u2014 run the analysis again")
                .arg(analysed, loaded));
        return;
    }
    const RowCounts& counts = session.row_counts;
    set(lbl_run_source, QStringLiteral("Results from %1: %2 read, %3 dropped; run %4")
                            .arg(analysed, rows(counts.read))
                            .arg(counts.dropped_total())
                            .arg(QString::fromStdString(run_time)));
}

void TovarinApp::show_information() {
    open_text_window(this, QStringLiteral("Information"), 820, 620, information_text());
}

void TovarinApp::show_instructions() {
    QPlainTextEdit* area =
        open_text_window(this, QStringLiteral("Instructions"), 980, 700, instructions_text());
    area->moveCursor(QTextCursor::Start);
}

}  // namespace tovarin
