#include "engine/session/time_course.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "engine/glm/engine_error.h"
#include "engine/probit/labels.h"
#include "engine/probit/probit_clean.h"

namespace tovarin {

namespace {

constexpr const char* kTimeNotANumber = "time missing or not a number";
constexpr const char* kTimeNotPositive = "time not above 0";
constexpr const char* kSeparator = " \u00b7 ";

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A value as a label shows it: "48", "0.5", "1e-05".
std::string value_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

std::optional<std::string> header_of(const Column& c) {
    if (auto t = c.name_text()) return *t;
    return std::nullopt;
}

// The treatment column of the cleaning: the first of its names that the table has.
int treatment_index(const DoseTable& df) {
    for (const char* name : {"treatment", "group", "trat", "trt"})
        if (const int i = df.find(name); i >= 0) return i;
    return -1;
}

// Adds `from` to `into`, reason by reason, in the order the reasons first appear.
void add_counts(RowCounts& into, const RowCounts& from) {
    for (const DroppedRows& d : from.dropped) {
        auto it = std::find_if(into.dropped.begin(), into.dropped.end(),
                               [&](const DroppedRows& e) { return e.reason == d.reason; });
        if (it == into.dropped.end())
            into.dropped.push_back(d);
        else
            it->rows += d.rows;
    }
}

// Rows `rows` of `df`, its time column left out, the dose column's values `doses` (LT; else
// the table's own), the treatment cells relabelled "<treatment> · <stratum>".
DoseTable stratum_table(const DoseTable& df, int time_index, int dose_index, int treatment,
                        const std::vector<std::size_t>& rows, const std::vector<double>* doses,
                        const std::string& stratum,
                        std::map<std::string, std::string>& treatment_of) {
    DoseTable t;
    for (int c = 0; c < static_cast<int>(df.columns.size()); ++c) {
        if (c == time_index) continue;
        const Column& col = df.columns[static_cast<std::size_t>(c)];
        const std::string name = header_of(col).value_or(cell_text(col.name));
        if (c == dose_index && doses) {
            std::vector<double> v;
            v.reserve(rows.size());
            for (std::size_t r : rows) v.push_back((*doses)[r]);
            t.add_column(Column::real(name, std::move(v)));
            continue;
        }
        std::vector<Cell> cells;
        cells.reserve(rows.size());
        for (std::size_t r : rows) {
            if (c != treatment) {
                cells.push_back(col.cell(r));
                continue;
            }
            const std::optional<std::string> label = label_of(col, r);
            if (!label) {
                cells.emplace_back();  // a shared control row stays shared
                continue;
            }
            const std::string group = group_label(*label, stratum);
            treatment_of.emplace(group, *label);
            cells.emplace_back(group);
        }
        t.add_column(Column::mixed(name, std::move(cells)));
    }
    t.set_row_count(rows.size());
    return t;
}

// The summary rows of `from` added below those of `into` (the same columns).
void append_rows(DoseTable& into, const DoseTable& from) {
    if (from.columns.empty()) return;
    if (into.columns.empty()) {
        for (const Column& c : from.columns)
            into.columns.push_back(Column::mixed(cell_text(c.name), {}));
    }
    for (std::size_t c = 0; c < from.columns.size() && c < into.columns.size(); ++c)
        for (std::size_t r = 0; r < from.rows(); ++r)
            into.columns[c].cells.push_back(from.columns[c].cell(r));
}

}  // namespace

const char* time_analysis_name(TimeAnalysis a) { return a == TimeAnalysis::Lc ? "lc" : "lt"; }

const char* time_analysis_label(TimeAnalysis a) {
    return a == TimeAnalysis::Lc ? "Concentration at each time (LC)"
                                 : "Time to effect at each concentration (LT)";
}

std::optional<TimeAnalysis> time_analysis_from_name(const std::string& name) {
    for (TimeAnalysis a : {TimeAnalysis::Lc, TimeAnalysis::Lt})
        if (name == time_analysis_name(a) || name == time_analysis_label(a)) return a;
    return std::nullopt;
}

std::optional<std::string> time_unit_of_header(const std::string& header) {
    std::string base = lower(trimmed(header));
    std::optional<std::string> unit;
    // "time (h)", "time [days]": the unit in brackets at the end
    if (!base.empty() && (base.back() == ')' || base.back() == ']')) {
        const char open = base.back() == ')' ? '(' : '[';
        if (const auto at = base.rfind(open); at != std::string::npos) {
            const std::string raw = trimmed(header);
            unit = trimmed(raw.substr(at + 1, raw.size() - at - 2));
            base = trimmed(base.substr(0, at));
        }
    }
    if (base == "time") return unit ? *unit : std::string("h");
    if (base == "hours" || base == "h") return unit ? *unit : std::string("h");
    if (base == "days" || base == "d") return unit ? *unit : std::string("d");
    return std::nullopt;
}

std::optional<TimeColumn> find_time_column(const DoseTable& df) {
    for (const Column& c : df.columns) {
        const auto name = header_of(c);
        if (!name) continue;
        if (auto unit = time_unit_of_header(*name)) return TimeColumn{*name, *unit};
    }
    return std::nullopt;
}

TimeColumn chosen_time_column(const DoseTable& df, const std::string& name) {
    const std::string wanted = normalize_name(name);
    for (const Column& c : df.columns) {
        const auto header = header_of(c);
        if (!header || normalize_name(*header) != wanted) continue;
        return TimeColumn{*header, time_unit_of_header(*header).value_or("")};
    }
    throw EngineError("no column named \"" + name + "\" for the time");
}

std::string TimeCourseRun::time_axis_title() const {
    return column.unit.empty() ? std::string("Time") : "Time (" + column.unit + ")";
}

std::string group_label(const std::string& treatment, const std::string& stratum) {
    return treatment + kSeparator + stratum;
}

TimeCourseRun run_time_course(const DoseTable& df, const TimeColumn& column, TimeAnalysis analysis,
                              const MethodChoices& method, const StudyFields& study,
                              const Progress& progress) {
    TimeCourseRun run;
    run.analysis = analysis;
    run.column = column;
    run.method = method;
    run.study = study;
    StudyFields stratum_study = study;
    if (analysis == TimeAnalysis::Lt) stratum_study.set(StudyField::Unit, "");

    int time_index = -1;
    for (std::size_t c = 0; c < df.columns.size(); ++c)
        if (header_of(df.columns[c]) == column.name) time_index = static_cast<int>(c);
    if (time_index < 0) throw EngineError("no column named \"" + column.name + "\" for the time");
    const int dose_index = df.find("dose");
    if (dose_index < 0 || df.find("n") < 0 || df.find("dead") < 0)
        throw EngineError(REQUIRED_COLUMNS_MESSAGE);
    const int treatment = treatment_index(df);

    const std::vector<double> time =
        numeric_values(df.columns[static_cast<std::size_t>(time_index)]);
    const std::vector<double> dose =
        numeric_values(df.columns[static_cast<std::size_t>(dose_index)]);
    std::size_t no_time = 0, time_not_positive = 0;
    // the strata's values and their rows
    std::map<double, std::vector<std::size_t>> rows_at;
    std::vector<std::size_t> control_rows;  // LT: rows with dose 0, shared by every dose
    for (std::size_t r = 0; r < df.rows(); ++r) {
        if (std::isnan(time[r])) {
            ++no_time;
        } else if (!(time[r] > 0)) {
            ++time_not_positive;
        } else if (analysis == TimeAnalysis::Lc) {
            rows_at[time[r]].push_back(r);
        } else if (dose[r] == 0) {
            control_rows.push_back(r);
        } else if (dose[r] > 0) {
            rows_at[dose[r]].push_back(r);
        } else {
            // a dose that is no number or below 0: the cleaning's reasons count it
            rows_at[-1].push_back(r);
        }
    }
    run.row_counts.read = df.rows();
    if (no_time) run.row_counts.dropped.push_back({kTimeNotANumber, no_time});
    if (time_not_positive) run.row_counts.dropped.push_back({kTimeNotPositive, time_not_positive});

    // LT: the dose column holds the times (a control row keeps its dose 0)
    std::vector<double> lt_doses;
    if (analysis == TimeAnalysis::Lt) {
        lt_doses = time;
        for (std::size_t r : control_rows) lt_doses[r] = 0;
    }
    std::vector<std::size_t> bad_dose_rows;
    if (auto it = rows_at.find(-1); it != rows_at.end()) {
        bad_dose_rows = std::move(it->second);
        rows_at.erase(it);
    }

    std::size_t controls_counted = 0;
    // each stratum's reports tell how many strata are done before it
    std::size_t strata_done = 0, next_stratum = 0;
    const Progress each_stratum =
        progress
            ? Progress([&](std::size_t, std::size_t) { progress(strata_done, rows_at.size()); })
            : Progress();
    for (auto& [value, rows] : rows_at) {
        strata_done = next_stratum++;
        TimeStratum s;
        s.value = value;
        if (analysis == TimeAnalysis::Lc) {
            s.label = value_text(value) + (column.unit.empty() ? "" : " " + column.unit);
        } else {
            s.label = "dose " + value_text(value);
            rows.insert(rows.end(), control_rows.begin(), control_rows.end());
            std::sort(rows.begin(), rows.end());
        }
        DoseTable t = stratum_table(df, time_index, dose_index, treatment, rows,
                                    analysis == TimeAnalysis::Lt ? &lt_doses : nullptr, s.label,
                                    s.treatment_of);
        s.session.study = stratum_study;
        if (std::optional<std::string> empty =
                s.session.run_analysis(std::move(t), method, each_stratum)) {
            // nothing of this stratum could be fitted: its rows count, its stratum is left out
            if (analysis == TimeAnalysis::Lc) add_counts(run.row_counts, s.session.row_counts);
            continue;
        }
        if (analysis == TimeAnalysis::Lc) {
            add_counts(run.row_counts, s.session.row_counts);
        } else {
            // the control rows enter every dose's analysis; they are counted once
            RowCounts own = s.session.row_counts;
            for (auto& d : own.dropped)
                if (d.reason.rfind("dose 0", 0) == 0) {
                    controls_counted = std::max(controls_counted, d.rows);
                    d.rows = 0;
                }
            own.dropped.erase(std::remove_if(own.dropped.begin(), own.dropped.end(),
                                             [](const DroppedRows& d) { return d.rows == 0; }),
                              own.dropped.end());
            add_counts(run.row_counts, own);
        }
        append_rows(run.tox_df, s.session.tox_df);
        run.strata.push_back(std::move(s));
    }
    if (analysis == TimeAnalysis::Lt) {
        // the rows of no dose, counted by the cleaning's reasons
        if (!bad_dose_rows.empty()) {
            std::vector<double> d, n, k;
            const Column* cn = df.column("n");
            const Column* ck = df.column("dead");
            const std::vector<double> nv = numeric_values(*cn), kv = numeric_values(*ck);
            for (std::size_t r : bad_dose_rows) {
                d.push_back(dose[r]);
                n.push_back(nv[r]);
                k.push_back(kv[r]);
            }
            add_counts(run.row_counts, count_rows(d, n, k));
        }
        if (controls_counted)
            add_counts(run.row_counts,
                       {0, {{"dose 0 (control group, not fitted)", controls_counted}}});
    }
    if (run.strata.empty()) throw EngineError(NO_ROWS_MESSAGE);
    if (progress) progress(rows_at.size(), rows_at.size());
    if (analysis == TimeAnalysis::Lt)
        for (Column& c : run.tox_df.columns) c.name = lethal_time_text(cell_text(c.name));
    return run;
}

std::string lethal_time_text(const std::string& text, const std::vector<std::string>& labels) {
    static const std::pair<const char*, const char*> words[] = {{"log10dose", "log10time"},
                                                                {"Log10(dose)", "Log10(time)"},
                                                                {"LCx", "LTx"},
                                                                {"LC", "LT"},
                                                                {"Dose", "Time"},
                                                                {"dose", "time"}};
    std::string out;
    std::size_t i = 0;
    auto word_start = [&](std::size_t at) {
        return at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
    };
    while (i < text.size()) {
        bool done = false;
        for (const std::string& label : labels) {
            if (!label.empty() && text.compare(i, label.size(), label) == 0) {
                out += label;
                i += label.size();
                done = true;
                break;
            }
        }
        if (done) continue;
        for (const auto& [from, to] : words) {
            const std::size_t len = std::char_traits<char>::length(from);
            if (!word_start(i) || text.compare(i, len, from) != 0) continue;
            const std::size_t end = i + len;
            // whole words; "LC" also before a number ("LC50")
            const bool ok =
                end >= text.size() || !std::isalpha(static_cast<unsigned char>(text[end]));
            if (!ok) continue;
            out += to;
            i = end;
            done = true;
            break;
        }
        if (!done) out += text[i++];
    }
    return out;
}

}  // namespace tovarin

namespace tovarin {

Provenance time_course_provenance(const TimeCourseRun& run, const std::string& file,
                                  const std::string& sha256, const std::string& run_time) {
    Provenance p = run.strata.front().session.provenance(file, sha256, run_time);
    p.rows = run.row_counts;
    p.study = run.study;
    if (run.analysis == TimeAnalysis::Lt)
        for (MethodChoice& c : p.choices) c.name = lethal_time_text(c.name);
    p.choices.push_back({"Analyse", time_analysis_label(run.analysis), false});
    p.choices.push_back({"Time column", run.column.name, false});
    return p;
}

}  // namespace tovarin

namespace tovarin {

std::vector<ToxicityCurve> toxicity_curves(const TimeCourseRun& run) {
    std::map<std::string, ToxicityCurve> lines;
    for (const TimeStratum& s : run.strata) {
        for (const auto& [group, r] : s.session.results) {
            const auto it = s.treatment_of.find(group);
            const std::string treatment = it == s.treatment_of.end() ? group : it->second;
            ToxicityCurve& line = lines[treatment];
            line.treatment = treatment;
            line.at.push_back(s.value);
            line.value.push_back(r.LC50[0]);
            line.lower.push_back(r.LC50[1]);
            line.upper.push_back(r.LC50[2]);
        }
    }
    std::vector<ToxicityCurve> out;
    for (auto& entry : lines) out.push_back(std::move(entry.second));
    return out;
}

}  // namespace tovarin
