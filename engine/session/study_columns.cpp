#include "engine/session/study_columns.h"

#include "engine/probit/control_validity.h"
#include "engine/probit/number_format.h"

namespace tovarin {

std::string lc_with_limits_text(const std::array<double, 3>& v) {
    return fmt_g(v[0], 4) + " (" + fmt_g(v[1], 4) + "\u2013" + fmt_g(v[2], 4) + ")";
}

void add_study_columns(DoseTable& tox, const std::map<std::string, TreatmentResult>& results,
                       const TreatmentFailures& failures, const MethodChoices& method,
                       const StudyFields& study) {
    if (tox.columns.empty()) return;
    if (!unit_suffix(study).empty())
        for (Column& c : tox.columns)
            if (const auto* name = std::get_if<std::string>(&c.name);
                name && name->rfind("LC", 0) == 0)
                c.name = with_unit(*name, study);
    if (method.guideline.kind == Guideline::None) return;
    bool any_uncorrected = false;
    for (const auto& [label, r] : results) any_uncorrected |= r.uncorrected_LC50.has_value();
    Column verdicts = Column::texts(CONTROL_VALIDITY_HEADING);
    Column uncorrected = Column::texts(with_unit(UNCORRECTED_LC50_HEADING, study));
    // the rows in label order: each fitted treatment, and the failures among them
    auto r = results.begin();
    auto f = failures.begin();
    while (r != results.end() || f != failures.end()) {
        if (r == results.end() || (f != failures.end() && f->first < r->first)) {
            verdicts.add_text("NA");
            uncorrected.add_text("NA");
            ++f;
            continue;
        }
        const TreatmentResult& t = r->second;
        verdicts.add_text(control_verdict(method.guideline, t.controls.get()).text);
        uncorrected.add_text(t.uncorrected_LC50 ? lc_with_limits_text(*t.uncorrected_LC50) : "");
        ++r;
    }
    tox.add_column(std::move(verdicts));
    if (any_uncorrected) tox.add_column(std::move(uncorrected));
}

}  // namespace tovarin
