#pragma once
// The report's closing sections: the tests between treatments and the toxicity ratios.

#include "engine/combined.h"
#include "engine/ratios.h"
#include "report/layout_cursor.h"

namespace tovarin {

void lay_out_comparison(LayoutCursor& cursor, const CombinedTests& tests);
void lay_out_ratios(LayoutCursor& cursor, const RatioTable& ratios);

}  // namespace tovarin
