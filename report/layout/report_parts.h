#pragma once
// The pieces of the report that every form of it shares: the head (title, author, method
// line), the body of one analysis (the treatments' blocks, the comparison, the ratios) and the
// provenance record at the foot of the last page.

#include <map>
#include <string>

#include "report/layout/layout_cursor.h"
#include "report/layout/report_layout.h"

namespace tovarin {

void put_report_head(LayoutCursor& c, const MethodChoices& method);
void put_report_body(LayoutCursor& c, const std::map<std::string, TreatmentResult>& results,
                     const CombinedFit* combo, const RatioTable* ratios, bool fiducial,
                     const TreatmentFailures* failures);
void put_provenance(LayoutCursor& c, const Provenance& p);

}  // namespace tovarin
