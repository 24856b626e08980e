#pragma once
// The toxicity curve of a time course: each treatment's LC50 with its limits against the
// reading time (or its LT50 against the dose), drawn on the Plot tab's figure.

#include <QString>

#include "app/plot/plot_figure.h"
#include "engine/session/time_course.h"

namespace tovarin {

// Draws the curves of `run` on `f` (axes made here): a line and points per treatment, the
// limits as error bars, a log10 value axis.
void draw_toxicity_curve(PlotFigure* f, const TimeCourseRun& run);

// The dose-mortality figure's x-axis title: "Dose", "Dose (mg/L)" with the held run's study
// unit, or "Time (h)" for lethal times, with " (log10 scale)" on a log axis.
QString dose_axis_title(const TimeCourseRun* run, bool log, const StudyFields& study = {});

}  // namespace tovarin
