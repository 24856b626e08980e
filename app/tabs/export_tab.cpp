// The Export tab: the toxicity summary in each export format of the table, and the PDF report.

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>

#include "app/shell/off_loop.h"
#include "app/shell/tovarin_app.h"
#include "app/tabs/save_failure.h"
#include "engine/session/model_table.h"
#include "engine/session/numeric_sheets.h"
#include "engine/session/time_course_sheets.h"
#include "io/formats.h"
#include "report/docx/docx_report.h"
#include "report/layout/time_course_report.h"
#include "report/pdf/pdf_writer.h"

namespace tovarin {

namespace {

// The writers take UTF-8 paths on every system (on Windows they open them through the UTF-16
// file calls); the ANSI code page would lose names outside it.
std::string writer_path(const QString& path) { return path.toStdString(); }

QString text_of(std::string_view s) { return QString::fromUtf8(QByteArrayView(s)); }

}  // namespace

void TovarinApp::_build_export_tab() {
    auto* col = new QVBoxLayout(tab_export);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(0);
    auto* row_frame = new QFrame(tab_export);
    auto* row = new QHBoxLayout(row_frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const auto add_button = [&](const QString& text, auto handler) {
        auto* b = new QPushButton(text, row_frame);
        connect(b, &QPushButton::clicked, this, handler);
        row->addSpacing(6);
        row->addWidget(b);
        row->addSpacing(6);
    };
    for (const ExportFormat& format : kExportFormats)
        add_button("Export toxicity table (" + text_of(format.name) + ")",
                   [this, &format] { export_table(format); });
    add_button("Export PDF report", [this] { export_pdf(); });
    add_button(WORD_REPORT_BUTTON, [this] { export_word(); });
    row->addStretch(1);
    col->addWidget(row_frame);
    // the workbook's sheets of numbers, off by default so the Parts' workbook stays as it is
    numeric_sheets_check = new QCheckBox(QString::fromUtf8(NUMERIC_SHEETS_LABEL), tab_export);
    numeric_sheets_check->setObjectName("numeric_sheets_check");
    numeric_sheets_check->setToolTip(
        "The XLSX table gains the sheets Estimates, LC table, Comparisons, Ratios and Observed, "
        "every number a number cell");
    col->addSpacing(6);
    col->addWidget(numeric_sheets_check);
    // the report's tables of observed against expected, off by default
    observed_check = new QCheckBox("Report: include observed vs expected", tab_export);
    observed_check->setObjectName("observed_check");
    observed_check->setToolTip(
        "Each treatment's dose groups observed against expected, with Pearson residuals, after "
        "its tables in the PDF report");
    col->addSpacing(4);
    col->addWidget(observed_check);
    plot_check = new QCheckBox(QString::fromUtf8("Report: include the dose\u2013mortality plot"),
                               tab_export);
    plot_check->setObjectName("plot_check");
    plot_check->setToolTip(
        "The PDF and Word reports show the held run's figure on a page after the treatments");
    col->addWidget(plot_check);
    col->addStretch(1);
}

void TovarinApp::export_table(const ExportFormat& format) {
    if (tox_df.rows() == 0) {
        dialogs().warning("Run the analysis first.");
        return;
    }
    const QString extension = text_of(format.extension);
    dialogs().suggest_name(
        suggested_file_name(QString::fromStdString(run_input_name), "summary", extension));
    const std::optional<QString> path =
        dialogs().save_file(extension, {{text_of(format.filter_name), "*" + extension}});
    if (!path || path->isEmpty()) return;
    if (refuse_overwriting_input(dialogs(), *path, input_files())) return;
    run_save(dialogs(), *path, [&] {
        const AboutRows about =
            format.keeps_provenance ? provenance_rows(held_provenance()) : AboutRows();
        const bool numeric = numeric_sheets_check && numeric_sheets_check->isChecked();
        if (format.write_sheets && numeric && time_run) {
            // every reading's (dose's) rows with its time (dose)
            format.write_sheets(tox_df, writer_path(*path), about,
                                time_course_numeric_sheets(*time_run));
        } else if (format.write_sheets && numeric) {
            NumericSheets sheets =
                numeric_sheets(results, session.failures, combo ? &*combo : nullptr,
                               ratios_df ? &*ratios_df : nullptr);
            // the models, when the "Models" view has fitted them for the held run
            if (session.models) sheets.push_back(models_sheet(*session.models));
            format.write_sheets(tox_df, writer_path(*path), about, sheets);
        } else {
            format.write(tox_df, writer_path(*path), about);
        }
    });
}

ReportOptions TovarinApp::report_options() const {
    ReportOptions options;
    options.observed = observed_check && observed_check->isChecked();
    options.plot = plot_check && plot_check->isChecked();
    // the models, when the "Models" view has fitted them for the held run
    if (session.models) options.models = &*session.models;
    return options;
}

void TovarinApp::export_word() { save_report(true); }

void TovarinApp::export_pdf() { save_report(false); }

void TovarinApp::save_report(bool word) {
    if (results.empty() && session.failures.empty()) {
        dialogs().warning("Run the analysis first.");
        return;
    }
    const char* ext = word ? ".docx" : ".pdf";
    if (!word)
        dialogs().suggest_name(
            suggested_file_name(QString::fromStdString(run_input_name), "report", ext));
    const std::optional<QString> path = dialogs().save_file(
        ext, {word ? FileFilter{"Word", "*.docx"} : FileFilter{"PDF", "*.pdf"}});
    if (!path || path->isEmpty()) return;
    if (refuse_overwriting_input(dialogs(), *path, input_files())) return;
    run_save(dialogs(), *path, [&] {
        const Provenance provenance = held_provenance();
        const ReportOptions options = report_options();
        const std::string out = writer_path(*path);
        // laid out and written on a worker thread while the window paints; nothing it reads
        // changes, since the window takes no input meanwhile
        run_off_loop([&] {
            if (time_run) {
                // one section per reading (dose), with what each one's analysis holds
                const auto pages =
                    layout_time_course_report(*time_run, true, true, &provenance, options);
                word ? write_report_docx(pages, out) : write_report_pdf(pages, out);
                return;
            }
            (word ? export_word_report : export_report)(
                results, combo ? &*combo : nullptr, ratios_df ? &*ratios_df : nullptr, out,
                session.method, &provenance, &session.failures, options);
        });
    });
}

}  // namespace tovarin
