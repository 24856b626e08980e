#include "report/layout/treatment_block.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/probit/bootstrap_limits.h"
#include "engine/probit/number_format.h"
#include "engine/session/result_texts.h"

namespace tovarin {

namespace {

constexpr double LEFT = 2.0;

// The characters of a 9 pt line that fit between the margins.
constexpr std::size_t NOTE_LINE_CHARACTERS = 125;

void line(LayoutCursor& c, const char* font, double size, std::string text, double step_cm) {
    c.put(font, size, LEFT, Align::Left, std::move(text));
    c.fall(to_units(step_cm));
}

void parameter_headings(LayoutCursor& c, double confidence) {
    const std::string level = percent_text(confidence);
    const struct {
        std::string text;
        double x;
    } headings[] = {{"Parameter", 2.0},      {"DF", 6.0},
                    {"Estimate", 7.0},       {"Std Error", 9.5},
                    {level + "% Low", 12.0}, {level + "% High", 14.5},
                    {"Chi-Square", 17.0},    {"Pr>ChiSq", 19.5}};
    for (const auto& h : headings) c.put(FONT_REGULAR, 9, h.x, Align::Left, h.text);
    c.fall(to_units(0.35));
}

void parameter_row(LayoutCursor& c, const ParamRow& row) {
    c.put(FONT_REGULAR, 9, 2.0, Align::Left, std::string(row.parameter));
    c.put(FONT_REGULAR, 9, 7.0, Align::Right, std::to_string(row.df));
    c.put(FONT_REGULAR, 9, 9.2, Align::Right, fmt_f(row.estimate, 4));
    c.put(FONT_REGULAR, 9, 11.7, Align::Right, fmt_f(row.std_error, 4));
    c.put(FONT_REGULAR, 9, 14.2, Align::Right, fmt_f(row.low, 4));
    c.put(FONT_REGULAR, 9, 16.7, Align::Right, fmt_f(row.high, 4));
    c.put(FONT_REGULAR, 9, 19.2, Align::Right, fmt_f(row.chi_square, 2));
    c.put(FONT_REGULAR, 9, 21.0, Align::Right, fmt_p(row.p));
    c.end_table_line(to_units(0.3));
}

// Title, headings and rows of one lethal-concentration table. Only Fieller's limits are
// fiducial; the delta method's (Wald) are confidence limits and say so.
void lc_table(LayoutCursor& c, const std::string& title, const char* value_heading,
              const LcTable& table, bool dose_scale, bool absent, bool fiducial, double confidence,
              LimitsMethod method, const BootstrapLimits* boot) {
    line(c, FONT_BOLD, 11, title, 0.4);
    c.put(FONT_REGULAR, 9, 2.0, Align::Left, "Probability");
    c.put(FONT_REGULAR, 9, 5.0, Align::Left, value_heading);
    c.put(FONT_REGULAR, 9, 9.0, Align::Left,
          method == LimitsMethod::Profile || method == LimitsMethod::Bootstrap
              ? limits_heading(confidence, method, boot ? boot->resamples : DEFAULT_BOOT_RESAMPLES,
                               boot ? boot->interval : BootstrapInterval::Percentile)
              : limits_heading(confidence, fiducial));
    c.fall(to_units(0.3));
    for (const LcRow& row : table) {
        auto texts = lc_row_texts(row, dose_scale);
        // limits that do not exist read "NA"
        if (absent && std::isnan(row.ci_lo)) texts[2] = "NA";
        if (absent && std::isnan(row.ci_hi)) texts[3] = "NA";
        c.put(FONT_REGULAR, 9, 4.5, Align::Right, std::move(texts[0]));
        c.put(FONT_REGULAR, 9, 8.5, Align::Right, std::move(texts[1]));
        c.put(FONT_REGULAR, 9, 12.5, Align::Right, std::move(texts[2]));
        c.put(FONT_REGULAR, 9, 16.5, Align::Right, std::move(texts[3]));
        c.end_table_line(to_units(0.28));
    }
}

}  // namespace

std::string lc_level_text(double p) {
    // a level the two decimals do not hold (an extra one, 0.999) with as many as it needs
    for (int decimals = 2;; ++decimals) {
        std::string text = fmt_f(p, decimals);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (decimals >= 12 || !(std::fabs(back - p) > 1e-12 * std::fabs(p))) return text;
    }
}

std::array<std::string, 4> lc_row_texts(const LcRow& row, bool dose_scale) {
    auto value = [&](double v) { return dose_scale ? fmt_f5_or_g4(v) : fmt_f(v, 5); };
    return {lc_level_text(row.p), value(row.value), value(row.ci_lo), value(row.ci_hi)};
}

std::string heterogeneity_text(const Heterogeneity& h) {
    return "Heterogeneity h: " + fmt_f(h.h, 4) + "   DF: " + std::to_string(h.df) +
           "   Applied: " + (h.applied ? "yes" : "no") +
           "   Critical value: " + fmt_f(h.critical, 4);
}

std::string report_note_text(const std::string& note) {
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t ge = note.find("\u2265", at);
        out.append(note, at, ge == std::string::npos ? std::string::npos : ge - at);
        if (ge == std::string::npos) return out;
        out += ">=";
        at = ge + std::strlen("\u2265");
    }
}

void lay_out_treatment(LayoutCursor& c, const std::string& label, const TreatmentResult& r,
                       bool fiducial, const BlockStudy* study) {
    const std::string df = std::to_string(r.gof_df);
    line(c, FONT_BOLD, 12, "Treatment: " + label, 0.5);
    if (r.controls) line(c, FONT_REGULAR, 9, "Controls: " + controls_text(*r.controls), 0.35);
    if (!r.control_note.empty()) line(c, FONT_REGULAR, 9, "Note: " + r.control_note, 0.35);
    if (r.natural_mortality)
        line(c, FONT_REGULAR, 9,
             "Natural mortality C: " + fmt_f(r.natural_mortality->first, 4) +
                 "   Std Error: " + fmt_f(r.natural_mortality->second, 4),
             0.35);
    if (study) lay_out_control_lines(c, r, *study);
    line(c, FONT_REGULAR, 9, "Number of Observations: " + std::to_string(r.n_obs), 0.35);
    line(c, FONT_REGULAR, 9, "Number of Trials: " + std::to_string(r.trials), 0.35);
    line(c, FONT_REGULAR, 9, "Name of Distribution: " + std::string(r.distribution), 0.35);
    if (!r.method_reason.empty())
        line(c, FONT_REGULAR, 9, "Method: " + r.method_reason.text(), 0.35);
    line(c, FONT_REGULAR, 9, "Log Likelihood: " + fmt_f(r.loglik, 6), 0.6);
    line(c, FONT_BOLD, 11, "Goodness-of-Fit Tests", 0.45);
    line(c, FONT_REGULAR, 9,
         "Pearson Chi-Square: " + fmt_f(r.pearson_chi2, 4) + "   DF: " + df +
             "   Pr > ChiSq: " + fmt_p(r.gof_p_pearson),
         0.35);
    line(c, FONT_REGULAR, 9,
         "L.R. Chi-Square: " + fmt_f(r.lr_stat, 4) + "   DF: " + df +
             "   Pr > ChiSq: " + fmt_p(r.gof_p_lr),
         0.55);
    if (fiducial) line(c, FONT_REGULAR, 9, heterogeneity_text(r.heterogeneity), 0.55);
    line(c, FONT_BOLD, 11, "Analysis of Parameter Estimates (Wald Chi-Square)", 0.4);
    const double confidence = r.heterogeneity.confidence;
    parameter_headings(c, confidence);
    for (const ParamRow& row : r.params_table) parameter_row(c, row);
    c.fall(to_units(0.3));
    if (!r.limits_note.empty()) {
        // a note longer than the page's line (several joined) is wrapped, not cut at its edge
        const std::string note = "Note: " + report_note_text(r.limits_note);
        std::vector<std::string> lines{note};
        if (note.size() > NOTE_LINE_CHARACTERS) lines = wrapped_lines(note, 100);
        for (std::size_t k = 0; k < lines.size(); ++k)
            line(c, FONT_REGULAR, 9, std::move(lines[k]), k + 1 < lines.size() ? 0.35 : 0.4);
    }
    const std::string model = r.link.label();
    const LcTables lc = lc_tables_of(r);
    lc_table(c, model + " Analysis on Log10(dose)", "Log10(dose)", lc.log, false, r.limits_absent,
             fiducial, confidence, r.limits, r.bootstrap.get());
    c.fall(to_units(0.2));
    const std::string dose_heading = study ? with_unit("dose", study->study) : "dose";
    lc_table(c, model + " Analysis on dose", dose_heading.c_str(), lc.dose, true, r.limits_absent,
             fiducial, confidence, r.limits, r.bootstrap.get());
    if (study && study->observed) {
        c.fall(to_units(0.2));
        lay_out_observed(c, r);
    }
    c.page_break();
}

std::vector<std::string> wrapped_lines(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!current.empty() && current.size() + 1 + word.size() > width) {
            lines.push_back(std::move(current));
            current.clear();
        }
        current += (current.empty() ? "" : " ") + word;
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

namespace {

// The LC50 of a treatment estimated without a line, its method and why, and what the method
// does not give.
void lay_out_line_free(LayoutCursor& c, const LineFreeEstimate& e, const std::string& why) {
    const std::string name = e.binomial ? "Binomial method" : "Trimmed Spearman\u2013K\u00e4rber";
    line(c, FONT_BOLD, 11, name, 0.45);
    for (std::string& text : wrapped_lines("Method: " + why, 100))
        line(c, FONT_REGULAR, 9, std::move(text), 0.35);
    if (!e.binomial)
        line(c, FONT_REGULAR, 9,
             "Trim: " + fmt_g(100 * e.trim, 4) + " %" + (e.trim_automatic ? " (automatic)" : ""),
             0.35);
    const std::string limits =
        e.binomial ? fmt_g(100 * e.confidence, 4) + "% Binomial Limits" : "95% Confidence Limits";
    line(c, FONT_REGULAR, 9,
         "LC50: " + fmt_g(e.LC50[0], 4) + "   " + limits + ": " + fmt_g(e.LC50[1], 4) + "\u2013" +
             fmt_g(e.LC50[2], 4),
         0.35);
    line(c, FONT_REGULAR, 9,
         std::string("Slope, other lethal concentrations, goodness of fit: NA (not given by ") +
             (e.binomial ? "the binomial method" : "Spearman\u2013K\u00e4rber") + ")",
         0.35);
}

}  // namespace

void lay_out_failure(LayoutCursor& c, const TreatmentFailure& f) {
    line(c, FONT_BOLD, 12, "Treatment: " + f.treatment, 0.5);
    line(c, FONT_REGULAR, 9, "Number of Observations: " + std::to_string(f.n_obs), 0.35);
    line(c, FONT_REGULAR, 9, "Number of Trials: " + std::to_string(f.trials), 0.6);
    if (const auto& e = f.estimate) {
        lay_out_line_free(c, *e, f.method_reason);
        c.page_break();
        return;
    }
    line(c, FONT_BOLD, 11, "Not fitted", 0.45);
    // some 100 characters of Helvetica 9 fill the 17 cm between the margins
    for (std::string& text : wrapped_lines(report_note_text(f.reason), 100))
        line(c, FONT_REGULAR, 9, std::move(text), 0.35);
    c.page_break();
}

}  // namespace tovarin
