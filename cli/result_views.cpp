#include "cli/result_views.h"

#include <cmath>

#include "engine/number_format.h"

namespace tovarin {

namespace {

std::vector<std::string> test_row(const std::string& name, const LrtTest& t) {
    const bool accept = !std::isnan(t.p) && t.p >= 0.05;
    return {name, std::to_string(t.df), fmt_f(t.D, 4), fmt_p(t.p), accept ? "Accept" : "Reject"};
}

}  // namespace

std::vector<std::string> table_headers(const DoseTable& t) {
    std::vector<std::string> out;
    for (const auto& c : t.columns) out.push_back(cell_text(c.name));
    return out;
}

TextRows table_rows(const DoseTable& t) {
    TextRows rows(t.rows());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (const auto& c : t.columns) rows[r].push_back(cell_text(c.cell(r)));
    }
    return rows;
}

const std::vector<std::string>& comparison_headers() {
    static const std::vector<std::string> h = {"Test", "df", "ChiSq", "p", "Decision"};
    return h;
}

TextRows comparison_rows(const CombinedTests& tests) {
    return {test_row("Parallelism (equal slopes)", tests.parallelism),
            test_row("Equality (coincident curves)", tests.equality)};
}

const std::vector<std::string>& ratio_headers() {
    static const std::vector<std::string> h = {"LCx",  "Reference", "Target", "Ratio",
                                               "CI95", "Method",    "Note"};
    return h;
}

TextRows ratio_rows(const RatioTable& ratios) {
    if (ratios.empty()) return {{"NA", "NA", "NA", "NA", "NA", "NA", "Load data"}};
    TextRows rows;
    for (const auto& r : ratios) {
        rows.push_back({"LC" + std::to_string(r.lcx), r.reference, r.target, fmt_ratio(r.ratio),
                        fmt_ratio_ci(r.ci_lo, r.ci_hi), r.method, r.note});
    }
    return rows;
}

}  // namespace tovarin
