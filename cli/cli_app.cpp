#include "cli/cli_app.h"

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/cli_options.h"
#include "cli/json_output.h"
#include "cli/result_views.h"
#include "cli/stdio_output.h"
#include "cli/text_table.h"
#include "cli/time_course_cli.h"
#include "common/app_constants.h"
#include "engine/glm/engine_error.h"
#include "engine/session/analysis_session.h"
#include "engine/session/numeric_sheets.h"
#include "io/formats.h"
#include "io/load_table.h"
#include "io/sheet/study_sheet.h"
#include "platform/input_file.h"
#include "platform/native_file.h"
#include "platform/output_guard.h"
#include "platform/read_error.h"
#include "platform/run_time.h"
#include "platform/sha256.h"
#include "platform/worker_threads.h"
#include "report/docx/docx_report.h"
#include "report/pdf/pdf_writer.h"

namespace tovarin {

namespace {

// Loads FILE as the desktop program's open commands do, then adds the default columns.
std::optional<DoseTable> load(const std::string& path, std::ostream& err) {
    const InputKind& kind = input_kind_of(path);
    try {
        DoseTable df = read_table_as(kind, path);
        add_default_columns(df);
        return df;
    } catch (const std::exception& e) {
        err << load_failure_prefix(kind) << load_failure_text(e, path) << '\n';
        return std::nullopt;
    }
}

// Reads a --study-file into `study`; why it cannot, else nothing.
std::optional<std::string> read_study_file(const std::string& path, StudyFields& study) {
    try {
        const InputFile in = open_input_file(path);
        const FileBytes bytes = read_file_bytes(in, path);
        return read_study_text(study, bytes.view());
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// The digest of FILE's bytes; empty when it cannot be read (only a file replaced after
// loading gets there).
std::string digest_of(const std::string& path) {
    try {
        return file_sha256(path);
    } catch (const std::exception&) {
        return {};
    }
}

// Set by the program's own entry point: the process ends right after the run.
bool g_process_ends_after_run = false;

// Why an output of the run must not be written: it would replace the input file, or the other
// output. Asked before anything is read, so a refused run leaves every file as it was.
std::optional<std::string> output_refusal(const AnalyzeOptions& o) {
    for (const auto* output : {&o.table, &o.report}) {
        if (!*output) continue;
        if (auto refusal = input_overwrite_refusal(**output, o.file)) return refusal;
    }
    if (o.table && o.report && same_file(*o.table, *o.report))
        return "Refusing to write " + *o.report + ": --table and --report name the same file";
    return std::nullopt;
}

// One run's options, session and streams, shared by its steps. `treatments` is set once the
// run has split the rows.
struct Run {
    const AnalyzeOptions& o;
    AnalysisSession& session;
    std::size_t rows;
    std::size_t& treatments;
    std::ostream& out;
    std::ostream& err;

    // An engine failure in the run's words: the file, its rows and treatments.
    std::string failure_text(const std::exception& e) const {
        return analysis_failure_text(e, o.file, rows, treatments);
    }
    const CombinedFit* combo() const { return session.combo ? &*session.combo : nullptr; }
    const RatioTable* ratios() const { return session.ratios_df ? &*session.ratios_df : nullptr; }
};

// The per-treatment fits of `df` and, without --json, their summary table; false (said on
// stderr) when no treatment could be fitted.
bool fit_treatments(Run& r, DoseTable df) {
    try {
        // the loaded table is not needed afterwards: the run cleans it in place
        auto empty = r.session.run_analysis(std::move(df), r.o.method);
        r.treatments = r.session.results.size();
        if (empty) {
            r.err << ANALYSIS_FAILED << *empty << '\n';
            return false;
        }
    } catch (const std::exception& e) {
        r.err << ANALYSIS_FAILED << r.failure_text(e) << '\n';
        return false;
    }
    // the treatments that could not be fitted, with their reasons: on stderr, so the tables
    // and the JSON document on the standard output stay as they are read
    if (const TreatmentFailures& failures = r.session.failures; failure_count(failures) > 0) {
        const std::size_t failed = failure_count(failures);
        r.err << failures_status_line(failures.size() - failed + r.session.results.size(), failed)
              << '\n';
        for (const auto& [label, f] : failures)
            if (!estimated(f)) r.err << "Treatment '" << label << "': " << f.reason << '\n';
    }
    if (!r.o.json) {
        write_table_text(r.out, r.session.tox_df);
        if (const std::string controls = controls_status_line(r.session.results); !controls.empty())
            r.out << controls << '\n';
    }
    return true;
}

// The joint models for --compare or --lcx and, without --json, their tests; 1 when they cannot
// run.
int compare_treatments(Run& r) {
    const AnalyzeOptions& o = r.o;
    int status = 0;
    if (r.session.comparison_guard()) {
        if (o.compare) r.err << *r.session.comparison_guard() << '\n';
        // why fewer than two lines are left: those not fitted or estimated without a line
        if (!r.session.failures.empty()) r.err << left_out_note(r.session.failures) << '\n';
        // Spearman–Kärber estimates give their ratios without the joint models
        const bool line_free = r.session.line_free_ratios_only();
        if (o.lcx && !line_free) r.err << *r.session.ratio_guard() << '\n';
        if (o.compare || !line_free) status = 1;
    } else {
        try {
            r.session.compute_comparisons(o.adjust_g);
        } catch (const std::exception& e) {
            r.err << comparisons_failure_text(r.failure_text(e)) << '\n';
            status = 1;
        }
    }
    const CombinedFit* combo = r.combo();
    if (combo && !r.session.failures.empty()) r.err << left_out_note(r.session.failures) << '\n';
    if (combo && !o.json) {
        r.out << "\nModel Comparison\n";
        if (combo->tests) {
            r.out << render_text_table(comparison_headers(), comparison_rows(*combo->tests));
        }
    }
    return status;
}

// The toxicity ratios of --lcx against the reference and, without --json, their table; 1 when
// they fail.
int compute_ratios(Run& r) {
    const AnalyzeOptions& o = r.o;
    int status = 0;
    const std::string ref = o.ref ? *o.ref : r.session.default_reference();
    if (auto note = r.session.reference_note(ref)) r.err << *note << '\n';
    try {
        r.session.compute_ratios(*o.lcx, ref);
    } catch (const std::exception& e) {
        r.err << RATIOS_FAILED << r.failure_text(e) << '\n';
        status = 1;
    }
    if (r.session.ratios_df && !o.json) {
        r.out << "\nToxicity Ratios (Robertson\u2013Preisler)\n"
              << render_text_table(ratio_headers(), ratio_rows(*r.session.ratios_df));
    }
    return status;
}

// The files --table and --report ask for; 1 when one cannot be written.
int write_files(const Run& r, const Provenance& provenance) {
    const AnalyzeOptions& o = r.o;
    const AnalysisSession& session = r.session;
    int status = 0;
    if (o.table) {
        try {
            const ExportFormat& format = export_format_of(*o.table);
            const AboutRows about =
                format.keeps_provenance ? provenance_rows(provenance) : AboutRows();
            if (o.numeric_sheets && format.write_sheets) {
                NumericSheets sheets =
                    numeric_sheets(session.results, session.failures, r.combo(), r.ratios());
                if (session.models) sheets.push_back(models_sheet(*session.models));
                format.write_sheets(session.tox_df, *o.table, about, sheets);
            } else {
                format.write(session.tox_df, *o.table, about);
            }
        } catch (const std::exception& e) {
            r.err << "Could not write the table: " << e.what() << '\n';
            status = 1;
        }
    }
    if (o.report) {
        try {
            ReportOptions options;
            options.observed = session.report_observed;
            options.plot = o.report_plot;
            if (session.models) options.models = &*session.models;
            // the same report as a Word document when its name ends in .docx
            (is_word_report_path(*o.report) ? export_word_report : export_report)(
                session.results, r.combo(), r.ratios(), *o.report, session.method, &provenance,
                &session.failures, options);
        } catch (const std::exception& e) {
            r.err << "Could not write the report: " << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}

// The analysis of the loaded table `df` of `rows` rows and what follows it; `treatments` is set
// once the run has split the rows.
int analyze_table(const AnalyzeOptions& o, DoseTable df, const StudyFields& study,
                  std::future<std::string>& digest_later, std::size_t rows, std::size_t& treatments,
                  std::ostream& out, std::ostream& err) {
    const bool provenance_read = o.json || o.table || o.report;
    const std::string run_time = run_time_text();

    auto held = std::make_unique<AnalysisSession>();
    AnalysisSession& session = *held;
    session.study = study;
    session.report_observed = o.report_observed;
    Run run{o, session, rows, treatments, out, err};
    // the models are fitted on the loaded table, which the run takes over
    std::optional<DoseTable> loaded;
    if (o.models) loaded = df;
    if (!fit_treatments(run, std::move(df))) return 1;
    if (loaded) {
        session.models = model_table(*loaded, session.method);
        loaded.reset();
        if (!o.json) {
            std::vector<std::vector<std::string>> rows_text;
            for (const ModelRow& m : session.models->rows) rows_text.push_back(model_cells(m));
            out << "\nModels\n"
                << render_text_table(model_headings(session.models->confidence), rows_text);
        }
    }

    // A step that cannot run says why on stderr and makes the exit status 1; every requested
    // file is still written from what could be computed.
    int status = 0;
    if (o.compare || o.lcx) status |= compare_treatments(run);
    if ((session.combo || session.line_free_ratios_only()) && o.lcx) status |= compute_ratios(run);

    const std::string digest = digest_later.valid() ? digest_later.get()
                               : provenance_read    ? digest_of(o.file)
                                                    : std::string();
    const Provenance provenance =
        session.provenance(utf8_path(native_path(o.file).filename()), digest, run_time);
    if (o.json) {
        write_analysis_json(out, o.file, session, run.combo(), run.ratios(), &provenance);
    }
    status |= write_files(run, provenance);
    // the process's memory goes back whole when it ends; freeing every result one by one first
    // would take longer than many a run
    if (g_process_ends_after_run) (void)held.release();
    return status;
}

int analyze(const AnalyzeOptions& o, std::ostream& out, std::ostream& err) {
    if (auto refusal = output_refusal(o)) {
        err << *refusal << '\n';
        return 2;
    }
    // the study's facts: the file's, then each --study over them
    StudyFields study;
    if (o.study_file) {
        if (auto failure = read_study_file(*o.study_file, study)) {
            err << "tovarin-cli: --study-file " << *o.study_file << ": " << *failure << '\n';
            return 2;
        }
    }
    study.merge(o.study);
    // what ties the results to this input, for the JSON document, the workbook table and the
    // report: its bytes' digest, taken while the file is loaded and analysed, and the time
    const bool provenance_read = o.json || o.table || o.report;
    std::future<std::string> digest_later;
    if (provenance_read && worker_threads() > 1) {
        try {
            digest_later = std::async(std::launch::async, digest_of, o.file);
        } catch (const std::system_error&) {
            // no thread to spare: the digest is taken after the analysis instead
        }
    }
    std::optional<DoseTable> df = load(o.file, err);
    if (!df) return 1;
    // a workbook's "Study" sheet under the file's and the options' fields
    if (StudyFields sheet = read_study_sheet(input_kind_of(o.file), o.file); !sheet.empty()) {
        sheet.merge(study);
        study = std::move(sheet);
    }
    // a column of reading times: an analysis at every reading, or the lethal times
    std::optional<TimeColumn> time_column;
    try {
        time_column = o.time ? chosen_time_column(*df, *o.time) : find_time_column(*df);
    } catch (const std::exception& e) {
        err << ANALYSIS_FAILED << e.what() << '\n';
        return 1;
    }
    if (o.analyse && !time_column) {
        err << "--analyse needs a time column (named time, hours, h, days or d, or given by "
               "--time COLUMN).\n";
        return 2;
    }
    if (time_column) {
        auto digest = [&] { return digest_later.valid() ? digest_later.get() : digest_of(o.file); };
        return analyze_time_course(o, *df, *time_column, study, digest, out, err);
    }
    // memory running out after the run, while its results are shown, says so in the same words
    const std::size_t rows = df->rows();
    std::size_t treatments = AnalysisOutOfMemory::kUnknown;
    try {
        return analyze_table(o, std::move(*df), study, digest_later, rows, treatments, out, err);
    } catch (const std::bad_alloc& e) {
        err << ANALYSIS_FAILED << analysis_failure_text(e, o.file, rows, treatments) << '\n';
    } catch (const std::length_error& e) {
        err << ANALYSIS_FAILED << analysis_failure_text(e, o.file, rows, treatments) << '\n';
    }
    return 1;
}

// The cores this process may run on (a CPU affinity mask, as `taskset` sets, counts), else
// the machine's.
int usable_cores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CliCommand cmd;
    try {
        cmd = parse_command_line(args);
    } catch (const UsageError& e) {
        err << "tovarin-cli: " << e.what() << "\n\n" << usage_text();
        return 2;
    }
    switch (cmd.command) {
        case Command::Help:
            out << usage_text();
            return 0;
        case Command::Version:
            out << "tovarin-cli " << VERSION << '\n';
            return 0;
        case Command::Analyze:
            break;
    }
    try {
        return analyze(cmd.analyze, out, err);
    } catch (const std::exception& e) {
        // Nothing above lets an error through; this keeps a surprise from aborting.
        err << "Analysis failed: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int status = run_command(args, out, err);
    // a full disk or a closed pipe behind the standard output is a failed run, not a quiet one
    if (const std::optional<std::string> failure = output_failure(out)) {
        err << "Could not write the output: " << *failure << '\n';
        status = 1;
    }
    return status;
}

int run_cli(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // the program's own command line: the per-treatment fits are independent and use every core
    // it may run on
    set_worker_threads(usable_cores());
    g_process_ends_after_run = true;
#if defined(__GLIBC__)
    // each thread's heap grows in large steps and is not trimmed after every free, so the fits'
    // many small allocations do not stop for a system call (and a flush of every core's
    // address cache) each time; untouched pages cost no memory. Blocks up to 1 MiB (the text and
    // columns of a table of some ten thousand rows) come from the heap too, so one freed is used
    // again instead of fresh pages, each of which costs a fault; larger ones are mapped apart
    // and given back whole, which keeps the peak of a very large table where it was.
    mallopt(M_TOP_PAD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return run_cli(args, out, err);
}

}  // namespace tovarin
