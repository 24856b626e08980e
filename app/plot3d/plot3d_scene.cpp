#include "app/plot3d/plot3d_scene.h"

#include "app/plot/plot_styles.h"

namespace tovarin {

Scene3D build_scene_3d(const std::map<std::string, TreatmentResult>& results,
                       const std::map<std::string, PlotStyle>& styles, const QString& xscale,
                       const QString& dose_title) {
    Scene3D scene;
    const bool log = xscale == QStringLiteral("log10");
    std::size_t index = 0;
    for (const auto& [label, r] : results) {
        SceneCurve c;
        c.label = QString::fromStdString(label);
        c.color = stored_color(styles, label).value_or(auto_color(index));
        c.points = probit_curve_3d(r, log);
        scene.curves.push_back(std::move(c));
        ++index;
    }
    // the link axis of the run that made the results
    const Link link = results.empty() ? Link{} : results.begin()->second.link;
    const auto [zlo, zhi] = link.scale_limits();
    scene.probit = Axis3D{zlo, zhi, false};
    scene.probit_ticks = link.scale_ticks();
    scene.probit_label = QString::fromUtf8(link.scale_label()) + QStringLiteral(" (fitted)");
    const auto [lo, hi] = overall_dose_range(results);
    scene.dose = Axis3D{lo, hi, log};
    scene.dose_label = log ? dose_title + QStringLiteral(" (log10 scale)") : dose_title;
    return scene;
}

}  // namespace tovarin
