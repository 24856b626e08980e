#include "report/pdf_writer.h"

#include <cmath>
#include <functional>
#include <new>
#include <stdexcept>

#include "common/app_constants.h"
#include "dataio/atomic_file.h"
#include "dataio/read_error.h"
#include "report/haru_errors.h"
#include "report/libhpdf_calls.h"
#include "report/pdf_stream.h"
#include "report/winansi.h"

namespace tovarin {

namespace {

constexpr double A4_WIDTH_PT = 595.276;
constexpr double A4_HEIGHT_PT = 841.89;
constexpr double PT_PER_CM = 72.0 / 2.54;
constexpr double MAX_FONT_SIZE = 300;

// libharu, loaded by write_built before the first document is begun.
const LibhpdfCalls& lib() { return libhpdf(); }

// A document that cannot be built (a libharu failure, a run that cannot be set), in words.
class DocumentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The first libharu error of a document, turned into an exception by `check`.
struct DocumentErrors {
    HPDF_STATUS code = HPDF_OK;
    HPDF_STATUS detail = 0;
};

void HPDF_STDCALL record_error(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
    auto* errors = static_cast<DocumentErrors*>(user);
    if (errors->code == HPDF_OK) {
        errors->code = code;
        errors->detail = detail;
    }
}

// One libharu document; every call goes through `check` so a libharu error becomes an
// exception right after the call that raised it.
class HaruDocument {
  public:
    HaruDocument() : doc_(lib().HPDF_New(record_error, &errors_)) {
        if (!doc_) throw std::bad_alloc();
        check(lib().HPDF_SetCompressionMode(doc_, HPDF_COMP_ALL));
    }
    ~HaruDocument() { lib().HPDF_Free(doc_); }
    HaruDocument(const HaruDocument&) = delete;
    HaruDocument& operator=(const HaruDocument&) = delete;

    HPDF_Doc get() const { return doc_; }

    void check(HPDF_STATUS status = HPDF_OK) const {
        if (errors_.code == HPDF_OK && status == HPDF_OK) return;
        throw DocumentError(haru_error_text(errors_.code != HPDF_OK ? errors_.code : status,
                                            errors_.code != HPDF_OK ? errors_.detail : 0));
    }
    template <typename Handle>
    Handle checked(Handle h) const {
        check();
        if (!h) check(HPDF_INVALID_OBJECT);
        return h;
    }

  private:
    DocumentErrors errors_;
    HPDF_Doc doc_;
};

// Helvetica and Helvetica-Bold as libharu knows them: only their metrics are used, to set
// right-aligned text; the pages themselves are written by PdfStream.
class FontMetrics {
  public:
    FontMetrics() {
        regular_ = doc_.checked(lib().HPDF_GetFont(doc_.get(), "Helvetica", "WinAnsiEncoding"));
        bold_ = doc_.checked(lib().HPDF_GetFont(doc_.get(), "Helvetica-Bold", "WinAnsiEncoding"));
    }
    // Width in points of WinAnsi `bytes` set in `font` at `size`.
    double width(bool bold, const std::string& bytes, double size) const {
        const HPDF_TextWidth w = lib().HPDF_Font_TextWidth(
            bold ? bold_ : regular_, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
            static_cast<HPDF_UINT>(bytes.size()));
        doc_.check();
        return w.width * size / 1000.0;
    }

  private:
    HaruDocument doc_;
    HPDF_Font regular_ = nullptr;
    HPDF_Font bold_ = nullptr;
};

// The content stream of one page: every run placed by its own text matrix.
std::string page_content(const ReportPage& page, const FontMetrics& metrics) {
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
        if (run.align == Align::Right) x -= metrics.width(bold, bytes, run.size);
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

    void add(const ReportPage& page) { stream_.add_page(page_content(page, metrics_)); }

    void finish() { stream_.finish(std::string("Tovarin ") + VERSION); }

  private:
    FontMetrics metrics_;
    PdfStream stream_;
};

// Runs `build`, which writes the document to the sink it is given, into a new file at `path`;
// a failure of the PDF library or a lack of memory becomes a WriteError naming `path`.
void write_built(const std::string& path, const std::function<void(const ByteSink&)>& build) {
    try {
        libhpdf();
    } catch (const LibraryError& e) {
        throw WriteError(write_failure(path, e));
    }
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
