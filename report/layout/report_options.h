#pragma once
// What the report adds for a study beyond the analysis; the defaults add nothing.

namespace tovarin {

struct ModelTable;

struct ReportOptions {
    bool observed = false;  // "Report: include observed vs expected": a table after each block
    // "Report: include the dose–mortality plot": the figure on a page after the treatments
    bool plot = false;
    const ModelTable* models = nullptr;  // the models ranked by AIC, a table at the end
};

}  // namespace tovarin
