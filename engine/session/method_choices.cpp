#include "engine/session/method_choices.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/glm/distributions.h"
#include "engine/probit/number_format.h"

namespace tovarin {

bool MethodChoices::is_default() const {
    const MethodChoices d;
    return link == d.link && limits == d.limits && natural == d.natural && gof_df == d.gof_df &&
           on_failure == d.on_failure && estimation == d.estimation && trim == d.trim &&
           tsk_control == d.tsk_control && confidence == d.confidence && lc_levels.empty() &&
           guideline == d.guideline;
}

const char* limits_name(LimitsMethod m) {
    switch (m) {
        case LimitsMethod::Fiducial:
            return "fiducial";
        case LimitsMethod::Profile:
            return "profile";
        case LimitsMethod::Bootstrap:
            return "bootstrap";
        case LimitsMethod::Wald:
            break;
    }
    return "wald";
}

const char* limits_label(LimitsMethod m) {
    switch (m) {
        case LimitsMethod::Fiducial:
            return "Fiducial (Finney)";
        case LimitsMethod::Profile:
            return "Profile likelihood";
        case LimitsMethod::Bootstrap:
            return "Bootstrap (parametric, percentile)";
        case LimitsMethod::Wald:
            break;
    }
    return "Wald (z = 1.96)";
}

std::string bootstrap_limits_label(BootstrapBy by, BootstrapInterval interval) {
    return std::string("Bootstrap (") + bootstrap_by_name(by) + ", " +
           (interval == BootstrapInterval::Bca ? "BCa" : "percentile") + ")";
}

std::string limits_label(const MethodChoices& m) {
    return m.limits == LimitsMethod::Bootstrap ? bootstrap_limits_label(m.boot_by, m.boot_interval)
                                               : limits_label(m.limits);
}

const std::vector<LimitsMethod>& limits_methods() {
    static const std::vector<LimitsMethod> all{LimitsMethod::Wald, LimitsMethod::Fiducial,
                                               LimitsMethod::Profile, LimitsMethod::Bootstrap};
    return all;
}

std::optional<LimitsMethod> limits_from_name(const std::string& name) {
    for (LimitsMethod m : limits_methods())
        if (name == limits_name(m) || name == limits_label(m)) return m;
    return std::nullopt;
}

const char* bootstrap_by_name(BootstrapBy b) {
    return b == BootstrapBy::Replicates ? "replicates" : "parametric";
}

const char* bootstrap_by_label(BootstrapBy b) {
    return b == BootstrapBy::Replicates ? "Replicates" : "Parametric";
}

const std::vector<BootstrapBy>& bootstrap_by_choices() {
    static const std::vector<BootstrapBy> all{BootstrapBy::Parametric, BootstrapBy::Replicates};
    return all;
}

std::optional<BootstrapBy> bootstrap_by_from_name(const std::string& name) {
    for (BootstrapBy b : bootstrap_by_choices())
        if (name == bootstrap_by_name(b) || name == bootstrap_by_label(b)) return b;
    return std::nullopt;
}

const char* bootstrap_interval_name(BootstrapInterval i) {
    return i == BootstrapInterval::Bca ? "bca" : "percentile";
}

const char* bootstrap_interval_label(BootstrapInterval i) {
    return i == BootstrapInterval::Bca ? "BCa" : "Percentile";
}

const std::vector<BootstrapInterval>& bootstrap_interval_choices() {
    static const std::vector<BootstrapInterval> all{BootstrapInterval::Percentile,
                                                    BootstrapInterval::Bca};
    return all;
}

std::optional<BootstrapInterval> bootstrap_interval_from_name(const std::string& name) {
    for (BootstrapInterval i : bootstrap_interval_choices())
        if (name == bootstrap_interval_name(i) || name == bootstrap_interval_label(i)) return i;
    return std::nullopt;
}

const char* natural_mortality_name(NaturalMortality m) {
    switch (m) {
        case NaturalMortality::Abbott:
            return "abbott";
        case NaturalMortality::Estimate:
            return "estimate";
        case NaturalMortality::Ignore:
            break;
    }
    return "ignore";
}

const char* natural_mortality_label(NaturalMortality m) {
    switch (m) {
        case NaturalMortality::Abbott:
            return "Abbott (from controls)";
        case NaturalMortality::Estimate:
            return "Estimate (maximum likelihood)";
        case NaturalMortality::Ignore:
            break;
    }
    return "Ignore";
}

const std::vector<NaturalMortality>& natural_mortality_methods() {
    static const std::vector<NaturalMortality> all{
        NaturalMortality::Ignore, NaturalMortality::Abbott, NaturalMortality::Estimate};
    return all;
}

std::optional<NaturalMortality> natural_mortality_from_name(const std::string& name) {
    for (NaturalMortality m : natural_mortality_methods())
        if (name == natural_mortality_name(m) || name == natural_mortality_label(m)) return m;
    return std::nullopt;
}

const char* gof_df_name(GofDf d) { return d == GofDf::Rows ? "rows" : "doses"; }

const char* gof_df_label(GofDf d) {
    return d == GofDf::Rows ? "rows \u2212 parameters" : "distinct doses \u2212 2";
}

const std::vector<GofDf>& gof_df_rules() {
    static const std::vector<GofDf> all{GofDf::Doses, GofDf::Rows};
    return all;
}

std::optional<GofDf> gof_df_from_name(const std::string& name) {
    for (GofDf d : gof_df_rules())
        if (name == gof_df_name(d) || name == gof_df_label(d)) return d;
    return std::nullopt;
}

const char* on_failure_name(OnFailure f) { return f == OnFailure::Continue ? "continue" : "stop"; }

const char* on_failure_label(OnFailure f) {
    return f == OnFailure::Continue ? "Report it and go on" : "Stop the analysis";
}

const std::vector<OnFailure>& on_failure_choices() {
    static const std::vector<OnFailure> all{OnFailure::Stop, OnFailure::Continue};
    return all;
}

std::optional<OnFailure> on_failure_from_name(const std::string& name) {
    for (OnFailure f : on_failure_choices())
        if (name == on_failure_name(f) || name == on_failure_label(f)) return f;
    return std::nullopt;
}

const char* estimation_name(EstimationMethod m) {
    switch (m) {
        case EstimationMethod::Tsk:
            return "tsk";
        case EstimationMethod::Auto:
            return "auto";
        case EstimationMethod::Ml:
            break;
    }
    return "ml";
}

const char* estimation_label(EstimationMethod m) {
    switch (m) {
        case EstimationMethod::Tsk:
            return "Trimmed Spearman\u2013K\u00e4rber";
        case EstimationMethod::Auto:
            return "Automatic (EPA flowchart)";
        case EstimationMethod::Ml:
            break;
    }
    return "Maximum likelihood (probit/logit/cloglog)";
}

const std::vector<EstimationMethod>& estimation_methods() {
    static const std::vector<EstimationMethod> all{EstimationMethod::Ml, EstimationMethod::Tsk,
                                                   EstimationMethod::Auto};
    return all;
}

std::optional<EstimationMethod> estimation_from_name(const std::string& name) {
    for (EstimationMethod m : estimation_methods())
        if (name == estimation_name(m) || name == estimation_label(m)) return m;
    return std::nullopt;
}

const char* tsk_control_name(TskControl c) { return c == TskControl::Epa ? "epa" : "observed"; }

const char* tsk_control_label(TskControl c) {
    return c == TskControl::Epa ? "Smoothing with the control, then Abbott (EPA)"
                                : "Abbott, then smoothing";
}

const std::vector<TskControl>& tsk_control_choices() {
    static const std::vector<TskControl> all{TskControl::Observed, TskControl::Epa};
    return all;
}

std::optional<TskControl> tsk_control_from_name(const std::string& name) {
    for (TskControl c : tsk_control_choices())
        if (name == tsk_control_name(c) || name == tsk_control_label(c)) return c;
    return std::nullopt;
}

std::string guideline_name(const ControlGuideline& g) {
    switch (g.kind) {
        case Guideline::Oecd:
            return "oecd";
        case Guideline::Epa:
            return "epa";
        case Guideline::Who:
            return "who";
        case Guideline::Custom:
            return "custom:" + fmt_g(g.limit, 6);
        case Guideline::None:
            break;
    }
    return "none";
}

std::string guideline_label(const ControlGuideline& g) {
    switch (g.kind) {
        case Guideline::Oecd:
            return "OECD 202/203 (control mortality \u2264 10 %)";
        case Guideline::Epa:
            return "EPA acute WET (control survival \u2265 90 %)";
        case Guideline::Who:
            return "WHO resistance monitoring (5\u201320 %: Abbott; > 20 %: invalid)";
        case Guideline::Custom:
            return "Custom (control mortality \u2264 " + fmt_g(g.limit, 6) + " %)";
        case Guideline::None:
            break;
    }
    return "None";
}

const std::vector<ControlGuideline>& guidelines() {
    static const std::vector<ControlGuideline> all{{Guideline::None},
                                                   {Guideline::Oecd},
                                                   {Guideline::Epa},
                                                   {Guideline::Who},
                                                   {Guideline::Custom, 10.0}};
    return all;
}

std::optional<ControlGuideline> guideline_from_name(const std::string& name) {
    for (const ControlGuideline& g : guidelines())
        if (g.kind != Guideline::Custom &&
            (name == guideline_name(g) || name == guideline_label(g)))
            return g;
    for (const char* prefix : {"custom:", "custom="}) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string number = name.substr(std::char_traits<char>::length(prefix));
        char* end = nullptr;
        const double limit = std::strtod(number.c_str(), &end);
        if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(limit) ||
            limit < 0 || limit >= 100)
            return std::nullopt;
        return ControlGuideline{Guideline::Custom, limit};
    }
    return std::nullopt;
}

GofDf effective_gof_df(const MethodChoices& m) {
    return m.limits == LimitsMethod::Fiducial ? GofDf::Rows : m.gof_df;
}

const std::vector<double>& confidence_levels() {
    static const std::vector<double> all{95.0, 90.0, 99.0};
    return all;
}

std::string percent_text(double level) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, level);
    return std::string(buf, res.ptr);
}

namespace {

// A number in C locale syntax filling the whole text (blanks around it allowed); none else.
std::optional<double> plain_number(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    text.erase(0, at);
    if (text.empty()) return std::nullopt;
    for (char ch : text)
        if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == 'e' || ch == 'E' ||
              ch == '+' || ch == '-'))
            return std::nullopt;
    double v = 0;
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, v);
    if (res.ec != std::errc() || res.ptr != end) return std::nullopt;
    return v;
}

bool inside_percent(double v) { return std::isfinite(v) && v > 0.0 && v < 100.0; }

}  // namespace

std::optional<double> confidence_from_text(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    if (!t.empty() && t.back() == '%') t.pop_back();
    const auto v = plain_number(t);
    if (!v || !inside_percent(*v)) return std::nullopt;
    return v;
}

std::vector<double> lc_levels_from_text(const std::string& text) {
    std::vector<double> out;
    std::string entry;
    auto take = [&] {
        if (entry.find_first_not_of(" \t") == std::string::npos) {
            entry.clear();
            return;
        }
        const auto v = plain_number(entry);
        if (!v || !inside_percent(*v))
            throw std::invalid_argument("LC level not readable (\"" + entry +
                                        "\"): each must be a number between 0 and 100");
        out.push_back(*v);
        entry.clear();
    };
    for (char ch : text) {
        if (ch == ',' || ch == ';' || ch == ' ' || ch == '\t')
            take();
        else
            entry += ch;
    }
    take();
    return out;
}

std::string lc_levels_text(const std::vector<double>& levels) {
    std::string out;
    for (double v : levels) {
        if (!out.empty()) out += ", ";
        out += percent_text(v);
    }
    return out;
}

double upper_tail_probability(double confidence) {
    return confidence == DEFAULT_CONFIDENCE ? 0.975 : 0.5 + confidence / 200.0;
}

double wald_critical(double confidence) {
    return confidence == DEFAULT_CONFIDENCE ? WALD_Z
                                            : norm_quantile(upper_tail_probability(confidence));
}

std::string limits_heading(double confidence, bool fiducial) {
    return percent_text(confidence) + (fiducial ? "% Fiducial Limits" : "% Confidence Limits");
}

std::uint64_t seed_from_time() {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                      std::chrono::nanoseconds(1));
}

std::string limits_heading(double confidence, LimitsMethod m, int resamples,
                           BootstrapInterval interval) {
    if (m == LimitsMethod::Profile) return percent_text(confidence) + "% Profile-Likelihood Limits";
    if (m == LimitsMethod::Bootstrap) {
        std::string count = std::to_string(resamples);
        for (int at = static_cast<int>(count.size()) - 3; at > 0; at -= 3) count.insert(at, ",");
        return percent_text(confidence) + "% Bootstrap Limits (" + count + " resamples, " +
               (interval == BootstrapInterval::Bca ? "BCa" : "percentile") + ")";
    }
    return limits_heading(confidence, m == LimitsMethod::Fiducial);
}

std::vector<MethodEntry> method_entries(const MethodChoices& m) {
    std::vector<MethodEntry> entries{
        {"link", m.link.name(), "Link", m.link.label()},
        {"limits", limits_name(m.limits), "Limits", limits_label(m.limits)}};
    entries.back().label = limits_label(m);
    // named only when the controls change the fits, so the other choices' records stay as
    // they are without it
    if (m.natural != NaturalMortality::Ignore)
        entries.push_back({"natural_mortality", natural_mortality_name(m.natural),
                           "Natural mortality", natural_mortality_label(m.natural)});
    if (m.gof_df != GofDf::Doses)
        entries.push_back(
            {"gof_df", gof_df_name(m.gof_df), "Goodness-of-fit df", gof_df_label(m.gof_df)});
    if (m.on_failure != OnFailure::Stop)
        entries.push_back({"on_failure", on_failure_name(m.on_failure),
                           "When a treatment cannot be fitted", on_failure_label(m.on_failure)});
    if (m.estimation != EstimationMethod::Ml) {
        entries.push_back({"estimation", estimation_name(m.estimation), "Method",
                           estimation_label(m.estimation)});
        // the trim as a percentage, as it is given
        const std::string trim = m.trim ? fmt_g(100.0 * *m.trim, 4) : std::string("automatic");
        entries.push_back({"trim", trim, "Trim", m.trim ? trim + " %" : trim});
        if (m.tsk_control != TskControl::Observed)
            entries.push_back({"tsk_control", tsk_control_name(m.tsk_control),
                               "Control correction (Spearman\u2013K\u00e4rber)",
                               tsk_control_label(m.tsk_control)});
    }
    if (m.confidence != DEFAULT_CONFIDENCE)
        entries.push_back({"confidence", percent_text(m.confidence), "Confidence",
                           percent_text(m.confidence) + " %"});
    if (!m.lc_levels.empty())
        entries.push_back({"lc_levels", lc_levels_text(m.lc_levels), "Extra LC levels",
                           lc_levels_text(m.lc_levels)});
    if (m.guideline.kind != Guideline::None)
        entries.push_back(
            {"guideline", guideline_name(m.guideline), "Guideline", guideline_label(m.guideline)});
    if (m.limits == LimitsMethod::Bootstrap) {
        entries.push_back({"boot", std::to_string(m.boot_resamples), "Resamples",
                           std::to_string(m.boot_resamples)});
        entries.push_back(
            {"seed", std::to_string(m.boot_seed), "Seed", std::to_string(m.boot_seed)});
        entries.push_back({"boot_by", bootstrap_by_name(m.boot_by), "Bootstrap by",
                           bootstrap_by_label(m.boot_by)});
        entries.push_back({"boot_ci", bootstrap_interval_name(m.boot_interval), "Interval",
                           bootstrap_interval_label(m.boot_interval)});
    }
    return entries;
}

std::string method_line(const MethodChoices& m) {
    std::string line;
    for (const MethodEntry& e : method_entries(m)) {
        if (!line.empty()) line += "   ";
        line += e.heading + ": " + e.label;
    }
    return line;
}

}  // namespace tovarin
