#include "report/pdf/pdf_writer.h"

#include <cmath>
#include <functional>
#include <new>
#include <stdexcept>

#include "common/app_constants.h"
#include "platform/atomic_file.h"
#include "platform/read_error.h"
#include "report/pdf/helvetica_widths.h"
#include "report/pdf/pdf_stream.h"
#include "report/pdf/winansi.h"

namespace tovarin {

namespace {

constexpr double A4_WIDTH_PT = 595.276;
constexpr double A4_HEIGHT_PT = 841.89;
constexpr double PT_PER_CM = 72.0 / 2.54;
constexpr double MAX_FONT_SIZE = 300;

// A run that cannot be set (a size or position out of range), in words.
class DocumentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The content stream of one page: every run placed by its own text matrix.
std::string page_content(const ReportPage& page) {
    std::string out = "BT\n";
    int current_font = 0;
    double current_size = 0;
    for (const TextRun& run : page.runs) {
        if (run.text.empty()) continue;
        // The sizes PDF readers set, and positions that are numbers.
        if (!(run.size > 0 && run.size <= MAX_FONT_SIZE))
            throw DocumentError("a font size is out of range");
        if (!std::isfinite(run.x) || !std::isfinite(run.y))
            throw DocumentError("a text position is not a number");
        const bool bold = run.font == "Helvetica-Bold";
        const int font = bold ? 2 : 1;
        if (font != current_font || run.size != current_size) {
            out += "/F" + std::to_string(font) + " " + pdf_number(run.size) + " Tf\n";
            current_font = font;
            current_size = run.size;
        }
        const std::string bytes = utf8_to_winansi(run.text);
        double x = run.x * PT_PER_CM;
        if (run.align == Align::Right) x -= winansi_width(bold, bytes, run.size);
        out += "1 0 0 1 " + pdf_number(x) + " " + pdf_number(run.y * PT_PER_CM) + " Tm\n";
        out += pdf_literal(bytes) + " Tj\n";
    }
    out += "ET\n";
    return out;
}

// A document written page by page to `sink`.
class PdfBuilder {
  public:
    explicit PdfBuilder(const ByteSink& sink) : stream_(sink, A4_WIDTH_PT, A4_HEIGHT_PT) {}

    void add(const ReportPage& page) { stream_.add_page(page_content(page)); }

    void finish() { stream_.finish(std::string("Tovarin ") + VERSION); }

  private:
    PdfStream stream_;
};

// Runs `build`, which writes the document to the sink it is given, into a new file at `path`;
// a run that cannot be set or a lack of memory becomes a WriteError naming `path`.
void write_built(const std::string& path, const std::function<void(const ByteSink&)>& build) {
    try {
        write_parts_atomically(path, build);
    } catch (const DocumentError& e) {
        throw WriteError("Could not write " + path + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw WriteError("Could not write " + path + ": not enough memory");
    }
}

}  // namespace

void write_report_pdf(const std::vector<ReportPage>& pages, const std::string& path) {
    write_built(path, [&](const ByteSink& sink) {
        PdfBuilder pdf(sink);
        for (const ReportPage& page : pages) pdf.add(page);
        pdf.finish();
    });
}

void export_report(const std::map<std::string, TreatmentResult>& results, const CombinedFit* combo,
                   const RatioTable* ratios, const std::string& path, const MethodChoices& method,
                   const Provenance* provenance) {
    // Each page goes to the file as soon as it is laid out, so neither the layout nor the
    // document of a long report is ever held whole.
    write_built(path, [&](const ByteSink& sink) {
        PdfBuilder pdf(sink);
        layout_report(
            results, combo, ratios, method, [&](ReportPage&& page) { pdf.add(page); }, provenance);
        pdf.finish();
    });
}

}  // namespace tovarin
