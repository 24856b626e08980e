#include "report/pdf/unicode_fonts.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <system_error>

#include "report/pdf/pdf_stream.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovarin {

namespace fs = std::filesystem;

namespace {

constexpr int REGULAR = 0, BOLD = 1, WIDE = 2;
// Fonts a run tries in turn: its own weight first, the wide font last.
constexpr int REGULAR_ORDER[] = {REGULAR, WIDE};
constexpr int BOLD_ORDER[] = {BOLD, REGULAR, WIDE};

// Glyphs per bfchar block of a ToUnicode map (the CMap format allows at most 100).
constexpr std::size_t BFCHAR_BLOCK = 100;

fs::path executable_folder() {
#ifdef _WIN32
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return fs::path(path).parent_path();
#else
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
#endif
}

// The first of `folders`/`name` that exists, or "".
std::string first_existing(const std::vector<fs::path>& folders, const char* name) {
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path p = folder / name;
        if (!folder.empty() && fs::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

std::string hex16(std::uint32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v & 0xFFFF));
    return buf;
}

// `text` in UTF-16 (big-endian hex digits), as a ToUnicode map names it.
std::string utf16_hex(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            out += hex16(0xD800 + ((c - 0x10000) >> 10));
            out += hex16(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += hex16(c);
        }
    }
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FontError("the font file cannot be read");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw FontError("the font file cannot be read");
    return bytes;
}

// A PostScript name from the file name: letters, digits and hyphens.
std::string font_name(const std::string& path) {
    std::string name;
    for (char c : fs::path(path).stem().string())
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            name += c;
    return name.empty() ? std::string("Font") : name;
}

}  // namespace

UnicodeFontFiles find_unicode_fonts() {
    const fs::path beside = executable_folder();
    const fs::path shipped = beside.empty() ? fs::path() : beside / "assets" / "fonts";
#ifdef _WIN32
    const std::vector<fs::path> latin = {shipped}, wide = {shipped};
#else
    const std::vector<fs::path> latin = {shipped, "/usr/share/fonts/truetype/dejavu"};
    const std::vector<fs::path> wide = {shipped, "/usr/share/fonts/truetype/droid"};
#endif
    return {first_existing(latin, "DejaVuSans.ttf"), first_existing(latin, "DejaVuSans-Bold.ttf"),
            first_existing(wide, "DroidSansFallbackFull.ttf")};
}

// One loaded font and what the document draws with it.
struct UnicodeFonts::Face {
    TrueTypeFont font;
    std::string name;
    std::map<GlyphId, std::u32string> used;  // glyph -> the text it stands for
    std::uint32_t object = 0;                // the Type0 font, once used
    std::string resource;                    // "/U1"
};

UnicodeFonts::UnicodeFonts(UnicodeFontFiles files) : files_(std::move(files)) {}
UnicodeFonts::~UnicodeFonts() = default;

UnicodeFonts::Face* UnicodeFonts::face(int font) {
    if (tried_[font]) return faces_[font].get();
    tried_[font] = true;
    const std::string& path = font == REGULAR ? files_.regular
                              : font == BOLD  ? files_.bold
                                              : files_.wide;
    if (path.empty()) return nullptr;
    try {
        faces_[font].reset(new Face{TrueTypeFont(read_file(path)),
                                    font_name(path),
                                    {},
                                    0,
                                    "/U" + std::to_string(font + 1)});
    } catch (const FontError&) {
        // a font that cannot be used is as if absent: its characters print as today
    }
    return faces_[font].get();
}

std::optional<UnicodeFonts::Glyph> UnicodeFonts::find(char32_t cp, bool bold) {
    for (int font : bold ? std::vector<int>(std::begin(BOLD_ORDER), std::end(BOLD_ORDER))
                         : std::vector<int>(std::begin(REGULAR_ORDER), std::end(REGULAR_ORDER))) {
        Face* f = face(font);
        if (!f) continue;
        const GlyphId g = f->font.glyph(cp);
        if (g != 0) return Glyph{font, g, f->font.advance(g)};
    }
    return std::nullopt;
}

std::string UnicodeFonts::use(PdfStream& pdf, const Glyph& glyph, const std::u32string& text) {
    Face* f = face(glyph.font);
    if (f->object == 0) f->object = pdf.new_object();
    f->used.emplace(glyph.glyph, text);
    return f->resource;
}

std::uint32_t UnicodeFonts::object(int font) const {
    return faces_[font] ? faces_[font]->object : 0;
}

void UnicodeFonts::write(PdfStream& pdf) {
    for (const std::unique_ptr<Face>& f : faces_) {
        if (!f || f->object == 0) continue;
        std::set<GlyphId> glyphs;
        for (const auto& [g, text] : f->used) glyphs.insert(g);

        // A subset tag of six capitals from the glyph set, so that the same text gives the
        // same file.
        std::uint32_t hash = 2166136261u;
        for (GlyphId g : glyphs) hash = (hash ^ g) * 16777619u;
        std::string name;
        for (int i = 0; i < 6; ++i, hash /= 26) name += static_cast<char>('A' + hash % 26);
        name += "+" + f->name;

        const std::uint32_t cid_font = pdf.new_object(), descriptor = pdf.new_object(),
                            file = pdf.new_object(), to_unicode = pdf.new_object();
        const auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };

        pdf.put_object(f->object, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                                      " /Encoding /Identity-H /DescendantFonts [" + ref(cid_font) +
                                      "] /ToUnicode " + ref(to_unicode) + " >>");
        std::string widths;
        for (GlyphId g : glyphs)
            widths += " " + std::to_string(g) + " [" + std::to_string(f->font.advance(g)) + "]";
        pdf.put_object(cid_font,
                       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement "
                           "0 >> /FontDescriptor " +
                           ref(descriptor) + " /CIDToGIDMap /Identity /W [" + widths + " ] >>");
        const TrueTypeFont::Metrics m = f->font.metrics();
        pdf.put_object(descriptor, "<< /Type /FontDescriptor /FontName /" + name +
                                       " /Flags 4 /FontBBox [" + std::to_string(m.x_min) + " " +
                                       std::to_string(m.y_min) + " " + std::to_string(m.x_max) +
                                       " " + std::to_string(m.y_max) + "] /ItalicAngle 0 /Ascent " +
                                       std::to_string(m.ascent) + " /Descent " +
                                       std::to_string(m.descent) + " /CapHeight " +
                                       std::to_string(m.cap_height) + " /StemV 80 /FontFile2 " +
                                       ref(file) + " >>");
        const std::string font_file = f->font.subset(glyphs);
        pdf.put_stream(file, " /Length1 " + std::to_string(font_file.size()), font_file);

        std::string cmap =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        auto it = f->used.begin();
        while (it != f->used.end()) {
            std::string block;
            std::size_t n = 0;
            for (; it != f->used.end() && n < BFCHAR_BLOCK; ++it, ++n)
                block += "<" + hex16(it->first) + "> <" + utf16_hex(it->second) + ">\n";
            cmap += std::to_string(n) + " beginbfchar\n" + block + "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        pdf.put_stream(to_unicode, "", cmap);
    }
}

}  // namespace tovarin
