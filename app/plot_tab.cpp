// The Plot tab. Its frame stays empty until the plot is built; `treat_combo` stays null.

#include "app/tovarin_app.h"

namespace tovarin {

void TovarinApp::_build_plot_tab() {}

}  // namespace tovarin
