#pragma once
// What the report adds for a study beyond the analysis; the defaults add nothing.

namespace tovarin {

struct ReportOptions {
    bool observed = false;  // "Report: include observed vs expected": a table after each block
};

}  // namespace tovarin
