#include "cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "engine/session/numeric_sheets.h"

namespace tovarin {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

AnalyzeOptions parse_analyze(const std::vector<std::string>& args, std::size_t first) {
    AnalyzeOptions o;
    std::vector<std::string> files;
    bool options_done = false;
    bool seed_given = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        std::string arg = args[i];
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // "--name=value" or "--name value" for the options that take a value.
        std::optional<std::string> inline_value;
        if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            inline_value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value.");
            return args[++i];
        };
        // A file name that looks like an option is one left out ("--table --json"); "-" would
        // be a file of that name, not the standard output. "./-x" names such a file.
        auto file_value = [&](const std::string& option) -> std::string {
            std::string v = value();
            if (v.empty() || v[0] == '-') throw UsageError(option + " needs a file name.");
            return v;
        };
        auto no_value = [&] {
            if (inline_value) throw UsageError(arg + " takes no value.");
        };
        if (arg == "--json") {
            no_value();
            o.json = true;
        } else if (arg == "--compare") {
            no_value();
            o.compare = true;
        } else if (arg == "--no-adjust-g") {
            no_value();
            o.adjust_g = false;
        } else if (arg == "--lcx") {
            o.lcx = value();
        } else if (arg == "--ref") {
            o.ref = value();
        } else if (arg == "--table") {
            o.table = file_value(arg);
        } else if (arg == "--report") {
            o.report = file_value(arg);
        } else if (arg == "--link") {
            const std::string v = value();
            const auto link = Link::from_name(lower(v));
            if (!link)
                throw UsageError("--link takes probit, logit or cloglog, not \"" + v + "\".");
            o.method.link = *link;
        } else if (arg == "--limits") {
            const std::string v = value();
            const auto limits = limits_from_name(lower(v));
            if (!limits)
                throw UsageError("--limits takes wald, fiducial, profile or bootstrap, not \"" + v +
                                 "\".");
            o.method.limits = *limits;
        } else if (arg == "--boot") {
            const std::string v = value();
            char* end = nullptr;
            const long count = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || count < 10 || count > 100000)
                throw UsageError("--boot takes a number of resamples from 10 to 100000, not \"" +
                                 v + "\".");
            o.method.boot_resamples = static_cast<int>(count);
        } else if (arg == "--boot-by") {
            const std::string v = value();
            const auto by = bootstrap_by_from_name(lower(v));
            if (!by)
                throw UsageError("--boot-by takes parametric or replicates, not \"" + v + "\".");
            o.method.boot_by = *by;
        } else if (arg == "--boot-ci") {
            const std::string v = value();
            const auto ci = bootstrap_interval_from_name(lower(v));
            if (!ci) throw UsageError("--boot-ci takes percentile or bca, not \"" + v + "\".");
            o.method.boot_interval = *ci;
        } else if (arg == "--seed") {
            const std::string v = value();
            char* end = nullptr;
            const unsigned long long seed = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || v[0] == '-')
                throw UsageError("--seed takes a whole number, not \"" + v + "\".");
            o.method.boot_seed = seed;
            seed_given = true;
        } else if (arg == "--natural") {
            const std::string v = value();
            const auto natural = natural_mortality_from_name(lower(v));
            if (!natural)
                throw UsageError("--natural takes ignore, abbott or estimate, not \"" + v + "\".");
            o.method.natural = *natural;
        } else if (arg == "--gof-df") {
            const std::string v = value();
            const auto gof = gof_df_from_name(lower(v));
            if (!gof) throw UsageError("--gof-df takes doses or rows, not \"" + v + "\".");
            o.method.gof_df = *gof;
        } else if (arg == "--on-failure") {
            const std::string v = value();
            const auto f = on_failure_from_name(lower(v));
            if (!f) throw UsageError("--on-failure takes stop or continue, not \"" + v + "\".");
            o.method.on_failure = *f;
        } else if (arg == "--method") {
            const std::string v = value();
            const auto m = estimation_from_name(lower(v));
            if (!m) throw UsageError("--method takes ml, tsk or auto, not \"" + v + "\".");
            o.method.estimation = *m;
        } else if (arg == "--trim") {
            const std::string v = value();
            // a percentage of each tail, 0 to 45
            char* end = nullptr;
            const double t = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !(t >= 0 && t <= 100 * MAX_TRIM))
                throw UsageError("--trim takes a percentage from 0 to 45, not \"" + v + "\".");
            o.method.trim = t / 100.0;
        } else if (arg == "--tsk-control") {
            const std::string v = value();
            const auto c = tsk_control_from_name(lower(v));
            if (!c) throw UsageError("--tsk-control takes observed or epa, not \"" + v + "\".");
            o.method.tsk_control = *c;
        } else if (arg == "--time") {
            o.time = value();
        } else if (arg == "--analyse") {
            const std::string v = value();
            const auto a = time_analysis_from_name(lower(v));
            if (!a) throw UsageError("--analyse takes lc or lt, not \"" + v + "\".");
            o.analyse = *a;
        } else if (arg == "--report-plot") {
            no_value();
            o.report_plot = true;
        } else if (arg == "--table-sheets") {
            const std::string v = value();
            if (lower(v) != NUMERIC_SHEETS_OPTION)
                throw UsageError("--table-sheets takes numeric, not \"" + v + "\".");
            o.numeric_sheets = true;
        } else if (arg == "--confidence") {
            const std::string v = value();
            const auto level = confidence_from_text(v);
            if (!level)
                throw UsageError(
                    "--confidence takes a level between 0 and 100 (90, 95, 99), not \"" + v +
                    "\".");
            o.method.confidence = *level;
        } else if (arg == "--lc-levels") {
            const std::string v = value();
            try {
                o.method.lc_levels = lc_levels_from_text(v);
            } catch (const std::invalid_argument& e) {
                throw UsageError(std::string("--lc-levels: ") + e.what() + ".");
            }
        } else if (arg == "--guideline") {
            const std::string v = value();
            const auto g = guideline_from_name(lower(v));
            if (!g)
                throw UsageError(
                    "--guideline takes none, oecd, epa, who or custom:PERCENT (0 to below 100), "
                    "not \"" +
                    v + "\".");
            o.method.guideline = *g;
        } else if (arg == "--study") {
            if (auto failure = set_study_assignment(o.study, value()))
                throw UsageError("--study: " + *failure + ".");
        } else if (arg == "--study-file") {
            o.study_file = file_value(arg);
        } else if (arg == "--observed" || arg == "--report-observed") {
            no_value();
            o.report_observed = true;
        } else if (arg == "--models") {
            no_value();
            o.models = true;
        } else {
            throw UsageError("Unknown option: " + arg);
        }
    }
    // a bootstrap without --seed takes one from the time; the method record names it
    if (o.method.limits == LimitsMethod::Bootstrap && !seed_given)
        o.method.boot_seed = seed_from_time();
    if (o.method.trim && o.method.estimation == EstimationMethod::Ml)
        throw UsageError("--trim sets the Spearman-Karber trim; give --method tsk or auto too.");
    if (o.method.tsk_control != TskControl::Observed && o.method.estimation == EstimationMethod::Ml)
        throw UsageError(
            "--tsk-control sets the Spearman-Karber control correction; give --method tsk or "
            "auto too.");
    if (files.empty()) throw UsageError("analyze needs a FILE.");
    if (files.size() > 1)
        throw UsageError("analyze takes one FILE, got " + std::to_string(files.size()) + ".");
    o.file = files.front();
    if (o.ref && !o.lcx)
        throw UsageError("--ref chooses the reference of the ratios; give --lcx too.");
    // an empty reference is the desktop program's empty selector: the first treatment
    if (o.ref && o.ref->empty()) o.ref.reset();
    if (o.numeric_sheets && !(o.table && ends_with(lower(*o.table), ".xlsx")))
        throw UsageError(
            "--table-sheets numeric adds sheets to a workbook: give --table OUT.xlsx.");
    if (o.table) {
        if (ends_with(lower(*o.table), ".xls")) {
            throw UsageError("--table writes .csv or .xlsx files, not the legacy .xls format.");
        }
    }
    return o;
}

}  // namespace

CliCommand parse_command_line(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("No command given.");
    CliCommand cmd;
    const std::string& first = args.front();
    if (first == "--help" || first == "-h" || first == "help") {
        cmd.command = Command::Help;
        return cmd;
    }
    if (first == "--version") {
        cmd.command = Command::Version;
        return cmd;
    }
    if (first != "analyze") throw UsageError("Unknown command: " + first);
    if (std::find(args.begin() + 1, args.end(), "--help") != args.end() ||
        std::find(args.begin() + 1, args.end(), "-h") != args.end()) {
        cmd.command = Command::Help;
        return cmd;
    }
    cmd.command = Command::Analyze;
    cmd.analyze = parse_analyze(args, 1);
    return cmd;
}

const char* usage_text() {
    return "Usage: tovarin-cli analyze FILE [options]\n"
           "       tovarin-cli --help | --version\n"
           "\n"
           "Probit analysis of a dose\u2013mortality table. FILE is a CSV file (comma or\n"
           "semicolon separated, header row) or an Excel workbook (.xlsx, .xls; the sheet\n"
           "\"Data\" when there is one, else the first) with the columns dose, n, dead and\n"
           "optionally treatment and replicate.\n"
           "Prints the toxicity summary table.\n"
           "\n"
           "Options:\n"
           "  --json            print one JSON document instead of the tables\n"
           "  --compare         fit the combined models; test parallelism and equality\n"
           "  --no-adjust-g     do not divide the test statistics by the heterogeneity g\n"
           "  --lcx TEXT        toxicity ratios at these LCx values, e.g. \"50, 90\"\n"
           "                    (implies --compare)\n"
           "  --ref LABEL       reference treatment of the ratios (default: the first);\n"
           "                    '*' gives the ratios of every pair of treatments\n"
           "  --table OUT       write the summary table to OUT (.xlsx workbook, else CSV)\n"
           "  --report OUT.pdf  write the PDF report (with the comparison when --compare or\n"
           "                    --lcx is given, and the ratios with --lcx); OUT.docx writes\n"
           "                    it as a Word document\n"
           "  --link NAME       probit (default), logit or cloglog (complementary log-log)\n"
           "  --limits NAME     wald (default; z = 1.96), fiducial (Fieller limits with\n"
           "                    Finney's heterogeneity rule), profile (profile likelihood\n"
           "                    of each LC under the same rule) or bootstrap (percentiles of\n"
           "                    parametric resamples)\n"
           "  --boot N          bootstrap resamples per treatment and of the ratios' joint\n"
           "                    model (default 2000)\n"
           "  --boot-by NAME    what a resample redraws: parametric (default; every row's\n"
           "                    dead from the fitted model) or replicates (each dose's rows\n"
           "                    drawn with replacement)\n"
           "  --boot-ci NAME    the bootstrap's interval: percentile (default) or bca\n"
           "                    (bias-corrected and accelerated)\n"
           "  --seed N          the bootstrap's seed (default: from the time, recorded in the\n"
           "                    method record)\n"
           "  --natural NAME    the controls' mortality (rows with dose 0): ignore (default),\n"
           "                    abbott (Abbott's correction) or estimate (fitted with the line)\n"
           "  --gof-df NAME     degrees of freedom of the goodness of fit: doses (default;\n"
           "                    distinct doses - 2) or rows (rows - parameters, for replicate\n"
           "                    rows; always so with fiducial limits)\n"
           "  --on-failure NAME when a treatment cannot be fitted: stop (default; the\n"
           "                    analysis fails) or continue (its row reads NA, the reason\n"
           "                    goes to stderr and the others are analysed)\n"
           "  --method NAME     how each LC50 is estimated: ml (default; the fitted line),\n"
           "                    tsk (trimmed Spearman-Karber, the binomial interval without\n"
           "                    partial kill) or auto (the fit when it is adequate, else\n"
           "                    tsk, else the binomial interval)\n"
           "  --trim PERCENT    the Spearman-Karber trim of each tail, 0 to 45 (default:\n"
           "                    the smallest that the data allow)\n"
           "  --tsk-control NAME how the Spearman-Karber estimate corrects by the controls\n"
           "                    (with --natural): observed (default; Abbott by the observed\n"
           "                    rate, then smoothing) or epa (the controls smoothed with the\n"
           "                    doses, then Abbott by their smoothed rate)\n"
           "  --time COLUMN     the column of the reading times (default: a column named\n"
           "                    time, hours, h, days or d, a unit in brackets kept)\n"
           "  --analyse NAME    with a time column: lc (default; LC table at every\n"
           "                    reading) or lt (lethal times LT1-LT99 at every dose)\n"
           "  --report-plot     add the dose-mortality plot to the report, on a page after\n"
           "                    the treatments\n"
           "  --table-sheets numeric\n"
           "                    with an .xlsx --table: add sheets of numbers (Estimates,\n"
           "                    LC table, Comparisons, Ratios, Observed)\n"
           "  --confidence PCT  level of every interval in percent: 95 (default; z = 1.96),\n"
           "                    90, 99 or any number between 0 and 100\n"
           "  --lc-levels LIST  lethal-concentration levels in percent added after the 35\n"
           "                    of the tables, e.g. \"99.9, 99.99\"\n"
           "  --guideline NAME  check each treatment's control group: none (default), oecd\n"
           "                    (mortality <= 10 %), epa (survival >= 90 %), who (5-20 %:\n"
           "                    Abbott's correction, over 20 %: invalid) or custom:PERCENT\n"
           "                    (mortality <= PERCENT)\n"
           "  --study KEY=VALUE a fact of the study for the outputs (repeatable); KEY is\n"
           "                    substance, species, duration, unit, test_id, laboratory,\n"
           "                    operator or notes; the unit follows every dose and LC\n"
           "  --study-file FILE KEY=VALUE lines (blank and # lines skipped); --study and a\n"
           "                    workbook's \"Study\" sheet give the others, --study first\n"
           "  --observed        observed against expected per dose group: a table after\n"
           "                    each treatment in the report, \"groups\" in the JSON\n"
           "  --models          every link without and with natural mortality estimated,\n"
           "                    per treatment and overall, ranked by AIC (\"models\" in the\n"
           "                    JSON, a \"Models\" sheet, a table in the report)\n"
           "  -h, --help        show this text\n"
           "      --version     show the version\n"
           "\n"
           "Exit status: 0 on success, 1 when the file cannot be read or the analysis\n"
           "fails, 2 on a usage error. With --on-failure continue, treatments that cannot\n"
           "be fitted leave the status 0 while at least one is fitted.\n";
}

}  // namespace tovarin
