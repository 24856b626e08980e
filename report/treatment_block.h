#pragma once
// The report's block of one treatment: fit summary, goodness of fit, parameter estimates and
// the two lethal-concentration tables, ending with a page break.

#include <string>

#include "engine/probit.h"
#include "report/layout_cursor.h"

namespace tovarin {

void lay_out_treatment(LayoutCursor& cursor, const std::string& label, const TreatmentResult& r);

}  // namespace tovarin
