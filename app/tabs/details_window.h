#pragma once
// The "Details" window of one treatment: its control verdict and both LC50s under a guideline,
// and its dose groups observed against expected.

#include <QWidget>
#include <string>

#include "engine/probit/probit.h"
#include "engine/session/method_choices.h"
#include "engine/session/study_fields.h"

namespace tovarin {

// A window owned by `owner` (closed with it), named "details_window", its table "details_table".
// `x_heading` heads the first column in place of "Dose" with the study's unit ("Time (h)" for
// a lethal time's groups).
QWidget* open_details_window(QWidget* owner, const std::string& label, const TreatmentResult& r,
                             const MethodChoices& m, const StudyFields& study,
                             const std::string& x_heading = {});

}  // namespace tovarin
