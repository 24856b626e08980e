#include "report/pdf/pdf_writer.h"

#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>

#include "common/app_constants.h"
#include "platform/atomic_file.h"
#include "platform/read_error.h"
#include "report/pdf/display_order.h"
#include "report/pdf/helvetica_widths.h"
#include "report/pdf/pdf_stream.h"
#include "report/pdf/unicode_fonts.h"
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

// A run's text cut into pieces by font: WinAnsi bytes in /F1 or /F2, else two-byte glyph
// numbers in an embedded font.
struct Piece {
    std::string font;   // resource name
    std::string bytes;  // WinAnsi bytes, or glyph numbers (big-endian)
    bool embedded = false;
    double width = 0;  // points
};

// The pieces of a run that holds characters beyond WinAnsi, with the embedded fonts they use
// added to `used`; none when no embedded font can draw any of those characters, so that the
// run prints as it would without them.
std::vector<Piece> embedded_pieces(const TextRun& run, bool bold, UnicodeFonts& fonts,
                                   PdfStream& pdf, std::set<std::uint32_t>& used) {
    const std::string standard = bold ? "/F2" : "/F1";
    std::vector<Piece> pieces;
    bool any_embedded = false;
    for (const ShownChar& c : display_order(utf8_code_points(run.text))) {
        const char byte = winansi_byte(c.shown);
        std::optional<UnicodeFonts::Glyph> glyph;
        const bool control = c.shown < 0x20 || (c.shown >= 0x7F && c.shown <= 0x9F);
        if ((byte == '?' && c.shown != U'?' && !control && c.shown != U'\uFFFD') ||
            c.text.size() > 1)
            glyph = fonts.find(c.shown, bold);
        // a joined form the font lacks: the letter itself
        if (!glyph && c.text.size() == 1 && c.text[0] != c.shown && winansi_byte(c.text[0]) == '?')
            glyph = fonts.find(c.text[0], bold);
        Piece piece;
        if (glyph) {
            piece.font = fonts.use(pdf, *glyph, c.text);
            piece.embedded = true;
            piece.bytes += static_cast<char>(glyph->glyph >> 8);
            piece.bytes += static_cast<char>(glyph->glyph & 0xFF);
            piece.width = glyph->advance * run.size / 1000.0;
            used.insert(fonts.object(glyph->font));
            any_embedded = true;
        } else {
            piece.font = standard;
            piece.bytes = byte;
        }
        if (!pieces.empty() && pieces.back().font == piece.font) {
            pieces.back().bytes += piece.bytes;
            pieces.back().width += piece.width;
        } else {
            pieces.push_back(std::move(piece));
        }
    }
    if (!any_embedded) return {};
    for (Piece& p : pieces)
        if (!p.embedded) p.width = winansi_width(bold, p.bytes, run.size);
    return pieces;
}

std::string hex_string(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out + ">";
}

// The content stream of one page: every run placed by its own text matrix. A run that WinAnsi
// holds is one string in a standard font; a run with other characters is cut into pieces,
// those characters drawn in an embedded font. The embedded fonts used are added to `used`.
std::string page_content(const ReportPage& page, UnicodeFonts& fonts, PdfStream& pdf,
                         std::set<std::uint32_t>& used) {
    std::string out;
    // a figure's areas and lines under the texts
    for (const FigurePath& path : page.paths) {
        if (path.points.empty()) continue;
        const std::string rgb =
            pdf_number(path.rgb[0]) + " " + pdf_number(path.rgb[1]) + " " + pdf_number(path.rgb[2]);
        out += "q\n" + rgb +
               (path.fill ? " rg\n" : " RG\n" + pdf_number(path.width_pt) + " w 1 J 1 j\n");
        bool started = false;  // a point that is no number breaks nothing: it is left out
        for (const auto& [x, y] : path.points) {
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            out += pdf_number(x * PT_PER_CM) + " " + pdf_number(y * PT_PER_CM) +
                   (started ? " l\n" : " m\n");
            started = true;
        }
        out += path.fill ? "h f\nQ\n" : "S\nQ\n";
    }
    out += "BT\n";
    std::string current_font;
    double current_size = 0;
    const auto set_font = [&](const std::string& font, double size) {
        if (font != current_font || size != current_size) {
            out += font + " " + pdf_number(size) + " Tf\n";
            current_font = font;
            current_size = size;
        }
    };
    for (const TextRun& run : page.runs) {
        if (run.text.empty()) continue;
        // The sizes PDF readers set, and positions that are numbers.
        if (!(run.size > 0 && run.size <= MAX_FONT_SIZE))
            throw DocumentError("a font size is out of range");
        if (!std::isfinite(run.x) || !std::isfinite(run.y))
            throw DocumentError("a text position is not a number");
        const bool bold = run.font == "Helvetica-Bold";
        const std::string bytes = utf8_to_winansi(run.text);
        std::vector<Piece> pieces;
        if (bytes.find('?') != std::string::npos)
            pieces = embedded_pieces(run, bold, fonts, pdf, used);
        if (pieces.empty()) pieces.push_back({bold ? "/F2" : "/F1", bytes, false, 0});

        set_font(pieces.front().font, run.size);
        double x = run.x * PT_PER_CM;
        if (run.align == Align::Right) {
            if (!pieces.front().embedded && pieces.size() == 1)
                x -= winansi_width(bold, bytes, run.size);
            else
                for (const Piece& p : pieces) x -= p.width;
        }
        out += "1 0 0 1 " + pdf_number(x) + " " + pdf_number(run.y * PT_PER_CM) + " Tm\n";
        for (const Piece& p : pieces) {
            set_font(p.font, run.size);
            out += (p.embedded ? hex_string(p.bytes) : pdf_literal(p.bytes)) + " Tj\n";
        }
    }
    out += "ET\n";
    return out;
}

// A document written page by page to `sink`.
class PdfBuilder {
  public:
    PdfBuilder(const ByteSink& sink, UnicodeFontFiles fonts)
        : stream_(sink, A4_WIDTH_PT, A4_HEIGHT_PT), fonts_(std::move(fonts)) {}

    void add(const ReportPage& page) {
        std::set<std::uint32_t> used;
        const std::string content = page_content(page, fonts_, stream_, used);
        std::string more_fonts;
        for (int font = 0; font < 3; ++font) {
            const std::uint32_t object = fonts_.object(font);
            if (object && used.count(object))
                more_fonts += (more_fonts.empty() ? "/U" : " /U") + std::to_string(font + 1) + " " +
                              std::to_string(object) + " 0 R";
        }
        stream_.add_page(content, more_fonts);
    }

    void finish() {
        fonts_.write(stream_);
        stream_.finish(std::string("Tovarin ") + VERSION);
    }

  private:
    PdfStream stream_;
    UnicodeFonts fonts_;
};

// Runs `build`, which writes the document to the sink it is given, into a new file at `path`;
// a run that cannot be set or a lack of memory becomes a WriteError naming `path`.
void write_built(const std::string& path, const std::function<void(const ByteSink&)>& build) {
    try {
        write_parts_atomically(path, build);
    } catch (const FontError& e) {
        throw WriteError("Could not write " + path + ": a font could not be embedded (" + e.what() +
                         ")");
    } catch (const DocumentError& e) {
        throw WriteError("Could not write " + path + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw WriteError("Could not write " + path + ": not enough memory");
    }
}

}  // namespace

void write_report_pdf(const std::vector<ReportPage>& pages, const std::string& path) {
    write_report_pdf(pages, path, find_unicode_fonts());
}

void write_report_pdf(const std::vector<ReportPage>& pages, const std::string& path,
                      const UnicodeFontFiles& fonts) {
    write_built(path, [&](const ByteSink& sink) {
        PdfBuilder pdf(sink, fonts);
        for (const ReportPage& page : pages) pdf.add(page);
        pdf.finish();
    });
}

void export_report(const std::map<std::string, TreatmentResult>& results, const CombinedFit* combo,
                   const RatioTable* ratios, const std::string& path, const MethodChoices& method,
                   const Provenance* provenance, const TreatmentFailures* failures,
                   const ReportOptions& options) {
    // Each page goes to the file as soon as it is laid out, so neither the layout nor the
    // document of a long report is ever held whole.
    write_built(path, [&](const ByteSink& sink) {
        PdfBuilder pdf(sink, find_unicode_fonts());
        layout_report(
            results, combo, ratios, method, [&](ReportPage&& page) { pdf.add(page); }, provenance,
            failures, options);
        pdf.finish();
    });
}

}  // namespace tovarin
