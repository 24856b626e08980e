#include "report/docx/docx_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "report/docx/emf_figure.h"

namespace tovarin {

namespace {

// One line of a page: its runs left to right, at one baseline.
struct Line {
    std::vector<const TextRun*> runs;
    bool table = false;
};

std::vector<Line> lines_of(const ReportPage& page) {
    std::vector<const TextRun*> runs;
    for (const TextRun& r : page.runs) runs.push_back(&r);
    // top to bottom; the runs of a line in the order drawn (the closing record, drawn last at
    // the foot, ends the page)
    std::stable_sort(runs.begin(), runs.end(),
                     [](const TextRun* a, const TextRun* b) { return a->y > b->y + 1e-9; });
    std::vector<Line> lines;
    for (const TextRun* r : runs) {
        if (lines.empty() || std::fabs(lines.back().runs.front()->y - r->y) > 1e-9)
            lines.push_back({});
        lines.back().runs.push_back(r);
        lines.back().table = lines.back().table || r->table_line;
    }
    for (Line& l : lines)
        std::stable_sort(l.runs.begin(), l.runs.end(),
                         [](const TextRun* a, const TextRun* b) { return a->x < b->x; });
    return lines;
}

// Decodes one UTF-8 code point at `at`, moving past it; U+FFFD for a broken sequence.
char32_t next_code_point(std::string_view s, std::size_t& at) {
    const auto c = static_cast<unsigned char>(s[at++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    char32_t cp = c & (0x3F >> extra);
    for (; extra > 0; --extra) {
        if (at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[at++]) & 0x3F);
    }
    return cp;
}

bool xml_char(char32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

std::string run_xml(const TextRun& r) {
    std::string x = "<w:r><w:rPr>";
    if (r.font.find("Bold") != std::string::npos) x += "<w:b/>";
    const int half_points = static_cast<int>(std::lround(r.size * 2));
    x += "<w:sz w:val=\"" + std::to_string(half_points) + "\"/><w:szCs w:val=\"" +
         std::to_string(half_points) + "\"/></w:rPr><w:t xml:space=\"preserve\">" +
         xml_escaped(r.text) + "</w:t></w:r>";
    return x;
}

std::string paragraph(const std::vector<const TextRun*>& runs, const char* justify = nullptr) {
    std::string x = "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"40\"/>";
    if (justify) x += std::string("<w:jc w:val=\"") + justify + "\"/>";
    x += "</w:pPr>";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) x += "<w:r><w:tab/></w:r>";
        x += run_xml(*runs[i]);
    }
    return x + "</w:p>";
}

std::string page_break() { return "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"; }

// The text width between the margins, in twentieths of a point.
constexpr int TEXT_WIDTH_TWIPS = 9638;  // 17 cm

std::string cell(const std::vector<const TextRun*>& runs, int span, bool right, bool heading) {
    std::string x = "<w:tc><w:tcPr>";
    if (span > 1) x += "<w:gridSpan w:val=\"" + std::to_string(span) + "\"/>";
    x += "</w:tcPr>" + paragraph(runs, right ? "right" : nullptr);
    (void)heading;
    return x + "</w:tc>";
}

// A table of `rows`; the first is its heading when `heading` says so. A row of fewer runs than
// the table has columns: one run spans the whole row (a note under a ratio); in the heading the
// last run spans the columns left (the limits over their two columns).
std::string table_xml(const std::vector<Line>& rows, bool heading) {
    std::size_t columns = 0;
    for (std::size_t i = heading ? 1 : 0; i < rows.size(); ++i)
        columns = std::max(columns, rows[i].runs.size());
    if (columns == 0) columns = 1;
    std::string x =
        "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>"
        "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"808080\"/>"
        "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"808080\"/>"
        "<w:insideH w:val=\"single\" w:sz=\"2\" w:space=\"0\" w:color=\"C0C0C0\"/>"
        "</w:tblBorders><w:tblCellMar><w:left w:w=\"80\" w:type=\"dxa\"/>"
        "<w:right w:w=\"80\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
    const int width = TEXT_WIDTH_TWIPS / static_cast<int>(columns);
    for (std::size_t c = 0; c < columns; ++c)
        x += "<w:gridCol w:w=\"" + std::to_string(width) + "\"/>";
    x += "</w:tblGrid>";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool head = heading && i == 0;
        std::vector<const TextRun*> runs = rows[i].runs;
        // a heading drawn as one text ("LCx   Reference   Target ...") split at its gaps
        std::vector<TextRun> parts;
        if (head && runs.size() == 1 && columns > 1) {
            const std::string& t = runs[0]->text;
            for (std::size_t at = 0; at < t.size();) {
                std::size_t gap = t.find("   ", at);
                if (gap == std::string::npos) gap = t.size();
                TextRun part = *runs[0];
                part.text = t.substr(at, gap - at);
                parts.push_back(std::move(part));
                at = t.find_first_not_of(' ', gap);
                if (at == std::string::npos) break;
            }
            if (parts.size() == columns) {
                runs.clear();
                for (const TextRun& p : parts) runs.push_back(&p);
            }
        }
        x += "<w:tr>";
        if (head) x += "<w:trPr><w:tblHeader/></w:trPr>";
        if (runs.size() == 1 && columns > 1 && !head) {
            x += cell(runs, static_cast<int>(columns), false, false);
        } else {
            for (std::size_t c = 0; c < runs.size(); ++c) {
                const bool last = c + 1 == runs.size();
                const int span = last ? static_cast<int>(columns - c) : 1;
                x += cell({runs[c]}, std::max(span, 1), runs[c]->align == Align::Right, head);
            }
            for (std::size_t c = runs.size(); c < columns && runs.empty(); ++c)
                x += cell({}, 1, false, head);
        }
        x += "</w:tr>";
    }
    return x + "</w:tbl><w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"60\"/></w:pPr></w:p>";
}

// The picture of figure `n` at the size of its frame.
std::string picture_xml(int n, const FigureFrame& frame) {
    const auto emu = [](double cm) { return std::to_string(std::llround(cm * 360000.0)); };
    const std::string id = std::to_string(n);
    const std::string extent = "cx=\"" + emu(frame.width) + "\" cy=\"" + emu(frame.height) + "\"";
    return "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
           "<wp:extent " +
           extent + "/><wp:docPr id=\"" + id + "\" name=\"Figure " + id +
           "\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"" +
           id + "\" name=\"figure" + id +
           ".emf\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdFigure" + id +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
           "<a:off x=\"0\" y=\"0\"/><a:ext " +
           extent +
           "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// A figure's page: the lines above its frame, its picture, the lines below it.
std::string figure_page_xml(const ReportPage& page, int n) {
    const FigureFrame frame;
    const double top = frame.bottom + frame.height;
    std::string x;
    const std::vector<Line> lines = lines_of(page);
    bool drawn = false;
    for (const Line& l : lines) {
        const double y = l.runs.front()->y;
        if (y <= top && y >= frame.bottom) continue;  // drawn in the picture
        if (y < frame.bottom && !drawn) {
            x += picture_xml(n, frame);
            drawn = true;
        }
        x += paragraph(l.runs);
    }
    if (!drawn) x += picture_xml(n, frame);
    return x;
}

}  // namespace

std::vector<std::string> figure_pictures(const std::vector<ReportPage>& pages) {
    std::vector<std::string> out;
    const FigureFrame frame;
    for (const ReportPage& page : pages) {
        if (page.paths.empty()) continue;
        std::vector<TextRun> inside;
        for (const TextRun& r : page.runs)
            if (r.y <= frame.bottom + frame.height && r.y >= frame.bottom) inside.push_back(r);
        out.push_back(emf_picture(page.paths, inside, frame));
    }
    return out;
}

std::string xml_escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t cp = next_code_point(text, at);
        if (!xml_char(cp)) continue;
        switch (cp) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (cp == 0xFFFD && text.compare(start, 3, "\xEF\xBF\xBD") != 0)
                    out += "\xEF\xBF\xBD";
                else
                    out.append(text, start, at - start);
        }
    }
    return out;
}

std::string docx_document_xml(const std::vector<ReportPage>& pages) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>";
    // a table open across a page that only ran past the PDF page's floor goes straight on
    std::vector<Line> table;
    bool table_heading = false;
    int figures = 0;
    auto close_table = [&] {
        if (!table.empty()) x += table_xml(table, table_heading);
        table.clear();
        table_heading = false;
    };
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p > 0 && !pages[p].continued) {
            close_table();
            x += page_break();
        }
        if (!pages[p].paths.empty()) {
            close_table();
            x += figure_page_xml(pages[p], ++figures);
            continue;
        }
        const std::vector<Line> lines = lines_of(pages[p]);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            if (l.table) {
                table.push_back(l);
                continue;
            }
            close_table();
            // a line of headings right above a table's lines is the table's heading row
            const bool heads_table =
                i + 1 < lines.size() && lines[i + 1].table &&
                (l.runs.size() > 1 || l.runs[0]->text.find("   ") != std::string::npos);
            if (heads_table) {
                table.push_back(l);
                table_heading = true;
                continue;
            }
            x += paragraph(l.runs);
        }
    }
    close_table();
    x += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" "
         "w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"567\" w:footer=\"567\" "
         "w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return x;
}

}  // namespace tovarin
