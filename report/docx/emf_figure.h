#pragma once
// A figure's lines, areas and texts as an Enhanced Metafile, the vector picture format Word
// and LibreOffice both draw: its texts stay texts, in Arial.

#include <string>
#include <vector>

#include "report/figure/mortality_figure.h"
#include "report/layout/report_layout.h"

namespace tovarin {

// The metafile of the paths and texts inside `frame` (cm on the page), its own size the
// frame's.
std::string emf_picture(const std::vector<FigurePath>& paths, const std::vector<TextRun>& texts,
                        const FigureFrame& frame);

}  // namespace tovarin
