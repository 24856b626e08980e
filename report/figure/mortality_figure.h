#pragma once
// The dose–mortality figure of a held run as vector primitives on a report page: the observed
// mortality of each treatment, its fitted curve and the band of its limits, on a log10 dose
// axis, drawn from the numbers the window's plot uses (the line, its covariance as the limits
// scale it, the critical value). The PDF writer draws them as paths and the Word report as an
// EMF picture, so the figure needs no display.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/probit/probit.h"
#include "report/layout/report_layout.h"

namespace tovarin {

// The figure's frame on its page, in cm from the page's bottom left corner.
struct FigureFrame {
    double left = 2.0, bottom = 9.0, width = 17.0, height = 15.0;
};

// The figure's lines, filled areas and texts; the texts in the report's fonts.
struct FigureContent {
    FigureFrame frame;
    std::vector<FigurePath> paths;
    std::vector<TextRun> texts;
};

// "Dose–mortality plot", the heading of the figure's page.
inline constexpr const char* FIGURE_TITLE = "Dose\u2013mortality plot";

// The figure of the fitted treatments (none drawn without a fit), on log10 doses (the plot's
// default). `dose_title` names the x axis before " (log10 scale)": "Dose (mg/L)" with the
// study's unit, "Time (h)" for lethal times.
FigureContent mortality_figure(const std::map<std::string, TreatmentResult>& results,
                               const FigureFrame& frame = {},
                               const std::string& dose_title = "Dose");

}  // namespace tovarin
