#include "engine/session/method_choices.h"

#include "engine/probit/number_format.h"

namespace tovarin {

bool MethodChoices::is_default() const {
    const MethodChoices d;
    return link == d.link && limits == d.limits && natural == d.natural && gof_df == d.gof_df &&
           on_failure == d.on_failure && estimation == d.estimation && trim == d.trim;
}

const char* limits_name(LimitsMethod m) {
    return m == LimitsMethod::Fiducial ? "fiducial" : "wald";
}

const char* limits_label(LimitsMethod m) {
    return m == LimitsMethod::Fiducial ? "Fiducial (Finney)" : "Wald (z = 1.96)";
}

const std::vector<LimitsMethod>& limits_methods() {
    static const std::vector<LimitsMethod> all{LimitsMethod::Wald, LimitsMethod::Fiducial};
    return all;
}

std::optional<LimitsMethod> limits_from_name(const std::string& name) {
    for (LimitsMethod m : limits_methods())
        if (name == limits_name(m) || name == limits_label(m)) return m;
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

GofDf effective_gof_df(const MethodChoices& m) {
    return m.limits == LimitsMethod::Fiducial ? GofDf::Rows : m.gof_df;
}

std::vector<MethodEntry> method_entries(const MethodChoices& m) {
    std::vector<MethodEntry> entries{
        {"link", m.link.name(), "Link", m.link.label()},
        {"limits", limits_name(m.limits), "Limits", limits_label(m.limits)}};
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
