#pragma once
// The Word report's main part (word/document.xml) from the pages the PDF report is drawn from:
// each line a paragraph in its font and size, each table's lines (and the heading line above
// them) a Word table whose cells are the line's runs, a page break where the layout breaks its
// page (not where a table only ran past the floor of a PDF page).

#include <string>
#include <vector>

#include "report/figure/mortality_figure.h"
#include "report/layout/report_layout.h"

namespace tovarin {

// The document part of `pages`, A4 with margins of 2 cm, Arial (Word's Helvetica). A page
// with a figure shows it as the picture of relationship "rIdFigure<n>" (n counting the figure
// pages from 1), the texts above and below its frame as paragraphs.
std::string docx_document_xml(const std::vector<ReportPage>& pages);

// The pictures of the figure pages, in order: figure n is the n-th (EMF).
std::vector<std::string> figure_pictures(const std::vector<ReportPage>& pages);

// `text` with &, <, > and " escaped for XML, the characters XML 1.0 cannot hold dropped.
std::string xml_escaped(const std::string& text);

}  // namespace tovarin
