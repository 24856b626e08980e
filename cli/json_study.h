#pragma once
// The study's parts of the JSON document: the "study" record, and per treatment its control
// verdict ("control_validity"), its uncorrected LC50 and its dose groups observed against
// expected ("groups"). Each is written only when set or asked for.

#include "cli/json_writer.h"
#include "engine/probit/probit.h"
#include "engine/session/analysis_session.h"

namespace tovarin {

// "study": {"substance": ..., ...} when a field is set.
void write_study(JsonWriter& w, const StudyFields& study);
// The treatment's keys under a guideline and with the observed table asked for.
void write_treatment_study(JsonWriter& w, const TreatmentResult& r, const AnalysisSession& run);

}  // namespace tovarin
