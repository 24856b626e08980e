#include "engine/session/result_texts.h"

#include <cmath>

#include "engine/probit/number_format.h"

namespace tovarin {

std::string left_out_note(const TreatmentFailures& failures) {
    if (failures.empty()) return {};
    std::string names, line_free;
    for (const auto& [label, f] : failures)
        (estimated(f) ? line_free : names) +=
            ((estimated(f) ? line_free : names).empty() ? "" : ", ") + label;
    std::string note;
    if (!names.empty())
        note = "Note: left out of the comparisons and ratios (not fitted): " + names + ".";
    if (!line_free.empty())
        note += (note.empty() ? "" : "\n") +
                std::string(
                    "Note: left out of the parallelism and equality tests (no fitted "
                    "line: Spearman\u2013K\u00e4rber or binomial method): ") +
                line_free +
                "; LC50 ratios of Spearman\u2013K\u00e4rber estimates by the delta method on "
                "log10 LC50 (\"TSK\"), none for the binomial method.";
    return note;
}

bool test_accepted(double p) { return !std::isnan(p) && p >= 0.05; }

bool fit_adequate(double pearson_p) { return !std::isnan(pearson_p) && pearson_p > 0.05; }

const std::vector<std::string>& comparison_headers() {
    static const std::vector<std::string> h = {"Test", "df", "ChiSq", "p", "Decision"};
    return h;
}

TextRow comparison_row(const std::string& test, const LrtTest& t) {
    return {test, std::to_string(t.df), fmt_f(t.D, 4), fmt_p(t.p),
            test_accepted(t.p) ? "Accept" : "Reject"};
}

std::vector<TextRow> comparison_rows(const CombinedTests& tests) {
    return {comparison_row(PARALLELISM_TEST, tests.parallelism),
            comparison_row(EQUALITY_TEST, tests.equality)};
}

const std::vector<std::string>& ratio_headers() {
    static const std::vector<std::string> h = {"LCx",  "Reference", "Target", "Ratio",
                                               "CI95", "Method",    "Note"};
    return h;
}

std::string ratio_note_text(const RatioRow& r) {
    std::string text = r.note;
    for (const std::string* more : {&r.limits_note, &r.control_note})
        if (!more->empty()) text += "; " + *more;
    return text;
}

std::string ratio_cell(const RatioRow& r, std::size_t column) {
    switch (column) {
        case 0:
            return "LC" + std::to_string(r.lcx);
        case 1:
            return r.reference;
        case 2:
            return r.target;
        case 3:
            return fmt_ratio(r.ratio);
        case 4:
            return fmt_ratio_ci(r.ci_lo, r.ci_hi, r.open_sides);
        case 5:
            return r.method;
        case 6:
            return ratio_note_text(r);
        default:
            return {};
    }
}

TextRow ratio_row(const RatioRow& r) {
    TextRow row;
    for (std::size_t c = 0; c < ratio_headers().size(); ++c) row.push_back(ratio_cell(r, c));
    return row;
}

TextRow ratio_placeholder_row() { return {"NA", "NA", "NA", "NA", "NA", "NA", "Load data"}; }

std::vector<TextRow> ratio_rows(const RatioTable& ratios) {
    if (ratios.empty()) return {ratio_placeholder_row()};
    std::vector<TextRow> rows;
    for (const auto& r : ratios) rows.push_back(ratio_row(r));
    return rows;
}

namespace {

// Sums of dead and n: whole numbers as such, fractional counts to six digits.
std::string count_text(double v) { return fmt_g(v, 6); }

std::string share_text(const ControlGroup& g) {
    return count_text(g.dead) + "/" + count_text(g.n) + " (" + fmt_f(100.0 * g.mortality(), 1) +
           " %)";
}

// The one control group every treatment takes (the shared rows), if so.
const ControlGroup* shared_by_all(const std::map<std::string, TreatmentResult>& results) {
    if (results.size() < 2) return nullptr;
    const auto& first = results.begin()->second.controls;
    if (!first || first->rows.empty()) return nullptr;
    for (const auto& entry : results)
        if (!entry.second.controls || entry.second.controls->rows != first->rows) return nullptr;
    return &*first;
}

}  // namespace

std::string controls_text(const ControlGroup& g) {
    const std::size_t rows = g.rows.size();
    return std::to_string(rows) + (rows == 1 ? " row, " : " rows, ") + count_text(g.dead) + "/" +
           count_text(g.n) + " dead (" + fmt_f(100.0 * g.mortality(), 1) + " %)";
}

std::string controls_status_line(const std::map<std::string, TreatmentResult>& results,
                                 bool with_estimate) {
    auto estimate = [&](const TreatmentResult& r) {
        if (!with_estimate || !r.natural_mortality) return std::string();
        return fmt_f(r.natural_mortality->first, 4) + " \u00b1 " +
               fmt_f(r.natural_mortality->second, 4);
    };
    // a shared group once, not once per treatment; C is still each treatment's own
    if (const ControlGroup* shared = shared_by_all(results)) {
        std::string line = "Controls (shared by all treatments): " + share_text(*shared);
        std::string cs;
        for (const auto& [label, r] : results)
            if (const std::string c = estimate(r); !c.empty())
                cs += (cs.empty() ? "; C: " : ", ") + label + " " + c;
        return line + cs;
    }
    std::string line;
    for (const auto& [label, r] : results) {
        std::string entry;
        if (r.controls) {
            entry = label + " " + share_text(*r.controls);
            if (const std::string c = estimate(r); !c.empty()) entry += ", C = " + c;
        } else if (!r.control_note.empty())
            entry = label + ": " + r.control_note;
        else
            continue;
        line += (line.empty() ? "Controls: " : "; ") + entry;
    }
    return line;
}

}  // namespace tovarin
