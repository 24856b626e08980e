#pragma once
// The Word report's main part (word/document.xml) from the pages the PDF report is drawn from:
// each line a paragraph in its font and size, each table's lines (and the heading line above
// them) a Word table whose cells are the line's runs, a page break where the layout breaks its
// page (not where a table only ran past the floor of a PDF page).

#include <string>
#include <vector>

#include "report/layout/report_layout.h"

namespace tovarin {

// An image the document shows on a page of its own after the text; empty `relationship` for
// none.
struct DocxFigure {
    std::string relationship;  // "rIdFigure1": its entry in word/_rels/document.xml.rels
    double width_cm = 0, height_cm = 0;
};

// The document part of `pages`, A4 with margins of 2 cm, Arial (Word's Helvetica).
std::string docx_document_xml(const std::vector<ReportPage>& pages, const DocxFigure& figure = {});

// `text` with &, <, > and " escaped for XML, the characters XML 1.0 cannot hold dropped.
std::string xml_escaped(const std::string& text);

}  // namespace tovarin
