#pragma once
// What the 3D window shows for an analysis: each treatment's probit curve in its colour, the
// dose axis over all treatments, the axis titles.

#include <QString>
#include <map>
#include <string>

#include "app/plot3d/plot3d_canvas.h"
#include "app/shell/tovarin_app.h"

namespace tovarin {

// `xscale` "log10" gives a logarithmic dose axis titled "Dose (log10 scale)"; `dose_title`
// names that axis ("Dose (mg/L)" with the study's unit, "Time (h)" for lethal times). Colours
// come from the stored styles (not "auto"), else from the automatic sequence by position.
Scene3D build_scene_3d(const std::map<std::string, TreatmentResult>& results,
                       const std::map<std::string, PlotStyle>& styles, const QString& xscale,
                       const QString& dose_title = QStringLiteral("Dose"));

}  // namespace tovarin
