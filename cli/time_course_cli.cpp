#include "cli/time_course_cli.h"

#include "cli/json_output.h"
#include "cli/result_views.h"
#include "cli/text_table.h"
#include "engine/session/result_texts.h"
#include "engine/session/time_course_sheets.h"
#include "io/formats.h"
#include "platform/native_file.h"
#include "platform/run_time.h"
#include "report/docx/docx_report.h"
#include "report/layout/time_course_report.h"
#include "report/pdf/pdf_writer.h"

namespace tovarin {

namespace {

// Every group label of the run, kept as written when the lethal-time words replace others.
std::vector<std::string> group_labels(const TimeCourseRun& run) {
    std::vector<std::string> labels;
    for (const TimeStratum& s : run.strata)
        for (const auto& entry : s.treatment_of) labels.push_back(entry.first);
    return labels;
}

// The comparisons and ratios of every stratum; 1 when one cannot be computed (said on err).
int compare_strata(const AnalyzeOptions& o, TimeCourseRun& run, std::ostream& out,
                   std::ostream& err) {
    int status = 0;
    const bool lt = run.analysis == TimeAnalysis::Lt;
    const std::vector<std::string> labels = lt ? group_labels(run) : std::vector<std::string>{};
    auto words = [&](const std::string& t) { return lt ? lethal_time_text(t, labels) : t; };
    auto all_words = [&](std::vector<std::string> v) {
        for (auto& t : v) t = words(t);
        return v;
    };
    for (TimeStratum& s : run.strata) {
        AnalysisSession& a = s.session;
        if (auto guard = a.comparison_guard()) {
            // Spearman–Kärber estimates give their ratios without the joint models
            const bool line_free = a.line_free_ratios_only();
            if (o.compare || !line_free) {
                err << s.label << ": " << *(o.lcx && !line_free ? a.ratio_guard() : guard) << '\n';
                status = 1;
            }
            if (!o.lcx || !line_free) continue;
        } else {
            try {
                a.compute_comparisons(o.adjust_g);
            } catch (const std::exception& e) {
                err << s.label << ": " << comparisons_failure_text(e.what()) << '\n';
                status = 1;
                continue;
            }
            if (!a.failures.empty()) err << s.label << ": " << left_out_note(a.failures) << '\n';
            if (!o.json && a.combo->tests) {
                out << "\nModel Comparison (" << s.label << ")\n"
                    << render_text_table(comparison_headers(), comparison_rows(*a.combo->tests));
            }
        }
        if (!o.lcx) continue;
        // the reference treatment at this reading
        const std::string ref = o.ref
                                    ? (is_all_pairs(*o.ref) ? *o.ref : group_label(*o.ref, s.label))
                                    : a.default_reference();
        if (auto note = a.reference_note(ref)) err << *note << '\n';
        try {
            a.compute_ratios(*o.lcx, ref);
        } catch (const std::exception& e) {
            err << s.label << ": " << RATIOS_FAILED << e.what() << '\n';
            status = 1;
            continue;
        }
        if (!o.json) {
            TextRows rows = ratio_rows(*a.ratios_df);
            for (auto& row : rows)
                if (!row.empty()) row.front() = words(row.front());
            out << "\nToxicity Ratios (Robertson\u2013Preisler) (" << s.label << ")\n"
                << render_text_table(all_words(ratio_headers()), rows);
        }
    }
    return status;
}

}  // namespace

int analyze_time_course(const AnalyzeOptions& o, const DoseTable& df, const TimeColumn& column,
                        const StudyFields& study, const std::function<std::string()>& digest,
                        std::ostream& out, std::ostream& err) {
    // the models are ranked within one analysis; a time course holds one per reading (dose)
    if (o.models) {
        err << "--models: the models are compared for a table without a time column; this one "
               "has \""
            << column.name << "\".\n";
        return 2;
    }
    const std::string run_time = run_time_text();
    TimeCourseRun run;
    try {
        run = run_time_course(df, column, o.analyse.value_or(TimeAnalysis::Lc), o.method, study);
    } catch (const std::exception& e) {
        err << ANALYSIS_FAILED << e.what() << '\n';
        return 1;
    }
    // each reading's JSON records and report blocks give their observed groups
    for (TimeStratum& s : run.strata) s.session.report_observed = o.report_observed;
    const bool lt = run.analysis == TimeAnalysis::Lt;
    for (const TimeStratum& s : run.strata) {
        const TreatmentFailures& failures = s.session.failures;
        const std::size_t failed = failure_count(failures);
        if (failed == 0) continue;
        err << s.label << ": "
            << failures_status_line(failures.size() - failed + s.session.results.size(), failed)
            << '\n';
        for (const auto& [label, f] : failures)
            if (!estimated(f)) err << "Treatment '" << label << "': " << f.reason << '\n';
    }
    if (!o.json) {
        write_table_text(out, run.tox_df);
        for (const TimeStratum& s : run.strata)
            if (const std::string controls = controls_status_line(s.session.results);
                !controls.empty())
                out << s.label << ": " << controls << '\n';
        if (lt) out << "Note: " << LT_LIMITS_NOTE << '\n';
    }
    int status = 0;
    if (o.compare || o.lcx) status |= compare_strata(o, run, out, err);

    const bool provenance_read = o.json || o.table || o.report;
    const Provenance provenance =
        time_course_provenance(run, utf8_path(native_path(o.file).filename()),
                               provenance_read ? digest() : std::string(), run_time);
    if (o.json)
        write_time_course_json(out, o.file, run, o.compare || o.lcx, bool(o.lcx), &provenance);
    if (o.table) {
        try {
            const ExportFormat& format = export_format_of(*o.table);
            const AboutRows about =
                format.keeps_provenance ? provenance_rows(provenance) : AboutRows();
            if (o.numeric_sheets && format.write_sheets)
                format.write_sheets(run.tox_df, *o.table, about, time_course_numeric_sheets(run));
            else
                format.write(run.tox_df, *o.table, about);
        } catch (const std::exception& e) {
            err << "Could not write the table: " << e.what() << '\n';
            status = 1;
        }
    }
    if (o.report) {
        try {
            ReportOptions options;
            options.observed = o.report_observed;
            options.plot = o.report_plot;
            const std::vector<ReportPage> pages = layout_time_course_report(
                run, o.compare || o.lcx, bool(o.lcx), &provenance, options);
            // the same report as a Word document when its name ends in .docx
            if (is_word_report_path(*o.report))
                write_report_docx(pages, *o.report);
            else
                write_report_pdf(pages, *o.report);
        } catch (const std::exception& e) {
            err << "Could not write the report: " << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}

}  // namespace tovarin
