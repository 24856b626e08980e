// The Export tab: the toxicity summary as CSV or XLSX, and the PDF report.

#include <QBoxLayout>
#include <QFrame>
#include <QPushButton>

#include "app/shell/tovarin_app.h"
#include "app/tabs/save_failure.h"
#include "io/table_writers.h"
#include "report/pdf/pdf_writer.h"

namespace tovarin {

namespace {

// The writers take UTF-8 paths on every system (on Windows they open them through the UTF-16
// file calls); the ANSI code page would lose names outside it.
std::string writer_path(const QString& path) { return path.toStdString(); }

}  // namespace

void TovarinApp::_build_export_tab() {
    auto* col = new QVBoxLayout(tab_export);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(0);
    auto* row_frame = new QFrame(tab_export);
    auto* row = new QHBoxLayout(row_frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* csv_btn = new QPushButton("Export toxicity table (CSV)", row_frame);
    auto* xlsx_btn = new QPushButton("Export toxicity table (XLSX)", row_frame);
    auto* pdf_btn = new QPushButton("Export PDF report", row_frame);
    connect(csv_btn, &QPushButton::clicked, this, [this] { export_table("csv"); });
    connect(xlsx_btn, &QPushButton::clicked, this, [this] { export_table("xlsx"); });
    connect(pdf_btn, &QPushButton::clicked, this, [this] { export_pdf(); });
    for (QPushButton* b : {csv_btn, xlsx_btn, pdf_btn}) {
        row->addSpacing(6);
        row->addWidget(b);
        row->addSpacing(6);
    }
    row->addStretch(1);
    col->addWidget(row_frame);
    col->addStretch(1);
}

void TovarinApp::export_table(const QString& kind) {
    if (tox_df.rows() == 0) {
        dialogs().warning("Run the analysis first.");
        return;
    }
    const bool csv = kind == "csv";
    std::optional<QString> path;
    if (csv)
        path = dialogs().save_file(".csv", {{"CSV", "*.csv"}});
    else
        path = dialogs().save_file(".xlsx", {{"Excel", "*.xlsx"}});
    if (!path || path->isEmpty()) return;
    if (refuse_overwriting_input(dialogs(), *path, input_files())) return;
    run_save(dialogs(), *path, [&] {
        if (csv)
            write_csv(tox_df, writer_path(*path));
        else {
            const AboutRows about = provenance_rows(held_provenance());
            write_xlsx(tox_df, writer_path(*path), "Toxicity", &about);
        }
    });
}

void TovarinApp::export_pdf() {
    if (results.empty()) {
        dialogs().warning("Run the analysis first.");
        return;
    }
    const std::optional<QString> path = dialogs().save_file(".pdf", {{"PDF", "*.pdf"}});
    if (!path || path->isEmpty()) return;
    if (refuse_overwriting_input(dialogs(), *path, input_files())) return;
    run_save(dialogs(), *path, [&] {
        const Provenance provenance = held_provenance();
        export_report(results, combo ? &*combo : nullptr, ratios_df ? &*ratios_df : nullptr,
                      writer_path(*path), session.method, &provenance);
    });
}

}  // namespace tovarin
