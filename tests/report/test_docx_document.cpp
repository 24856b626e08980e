// The Word report's document part from the report's pages: table lines become one Word table
// (its heading row, its note rows spanning the row), the layout's page breaks become page
// breaks, and a table that only ran past the floor of a PDF page stays one table.

#include <gtest/gtest.h>

#include <string>

#include "report/docx/docx_document.h"
#include "report/layout/report_layout.h"
#include "tests/report/report_samples.h"

using namespace tovarin;

namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(DocxDocument, TablesAndBreaksFromThePages) {
    struct Case {
        std::size_t ratios;
        std::size_t pdf_pages;  // of the layout
        std::size_t tables;     // 3 per treatment, then the ratios
        std::size_t breaks;     // the layout's own page breaks: one after each treatment
    };
    // the LC tables run past the first PDF page and 120 ratio rows onto a fourth: one table
    // each and no break of their own
    const Case cases[] = {{0, 3, 3, 1}, {3, 3, 4, 1}, {120, 4, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratios);
        std::map<std::string, TreatmentResult> results{{"A", samples::treatment("A")}};
        const CombinedFit combo = samples::combo_with_tests();
        const RatioTable ratios = samples::ratio_rows(c.ratios);
        const std::vector<ReportPage> pages = layout_report(results, &combo, &ratios);
        EXPECT_EQ(pages.size(), c.pdf_pages);
        const std::string xml = docx_document_xml(pages);
        EXPECT_EQ(count(xml, "<w:tbl>"), c.tables);
        EXPECT_EQ(count(xml, "<w:br w:type=\"page\"/>"), c.breaks);
        // rows: the parameters' heading and two, each LC table's heading and 35, the ratios'
        EXPECT_EQ(count(xml, "<w:tr>"), 3 + 2 * 36 + (c.ratios ? 1 + c.ratios : 0));
        EXPECT_EQ(count(xml, "<w:tblHeader/>"), c.tables);
        // the limits' heading over their two columns
        EXPECT_EQ(count(xml, "<w:gridSpan w:val=\"2\"/>"), 2u);
    }
}

TEST(DocxDocument, TextsEscapedAndFontsKept) {
    ReportPage page;
    page.runs.push_back({"Helvetica-Bold", 12, 2.0, 27.0, Align::Left, "Treatment: <A & \"B\">"});
    page.runs.push_back({"Helvetica", 9, 2.0, 26.5, Align::Left, std::string("bad \x01 \xC3 end")});
    const std::string xml = docx_document_xml({page});
    EXPECT_NE(xml.find("<w:b/><w:sz w:val=\"24\"/>"), std::string::npos);
    EXPECT_NE(xml.find("Treatment: &lt;A &amp; &quot;B&quot;&gt;"), std::string::npos);
    // a control character XML cannot hold is dropped, a broken sequence replaced
    EXPECT_NE(xml.find("bad  \xEF\xBF\xBD end"), std::string::npos);
    EXPECT_EQ(xml_escaped("LC50 (95% CI) \u2013 \u03c7\u00b2"),
              "LC50 (95% CI) \u2013 \u03c7\u00b2");
}
