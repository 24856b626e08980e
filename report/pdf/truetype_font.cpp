#include "report/pdf/truetype_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tovarin {

namespace {

constexpr int MAX_COMPONENT_DEPTH = 16;

// Composite glyph flags.
constexpr std::uint16_t ARGS_ARE_WORDS = 0x0001;
constexpr std::uint16_t HAS_SCALE = 0x0008;
constexpr std::uint16_t MORE_COMPONENTS = 0x0020;
constexpr std::uint16_t HAS_XY_SCALE = 0x0040;
constexpr std::uint16_t HAS_TWO_BY_TWO = 0x0080;

// Tables a PDF reader draws TrueType glyphs from (the cmap is not needed: glyphs are named by
// number), in the tag order of a table directory.
constexpr const char* KEPT_TABLES[] = {"cvt ", "fpgm", "glyf", "head", "hhea",
                                       "hmtx", "loca", "maxp", "prep"};

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
void set32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

std::uint32_t checksum(const std::string& data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < data.size() ? static_cast<std::uint8_t>(data[i + k]) : 0);
        sum += word;
    }
    return sum;
}

}  // namespace

TrueTypeFont::TrueTypeFont(std::string bytes) : bytes_(std::move(bytes)) {
    if (bytes_.compare(0, 4, "ttcf") == 0) directory_ = u32(12);
    const std::uint32_t version = u32(directory_);
    if (version != 0x00010000 && version != 0x74727565)  // 'true'
        throw FontError("not a TrueType font with glyph outlines");

    const Table head = require("head"), hhea = require("hhea"), maxp = require("maxp");
    require("hmtx");
    require("glyf");
    require("loca");
    if (head.length < 54 || hhea.length < 36 || maxp.length < 6)
        throw FontError("a font table is too short");
    units_per_em_ = u16(head.offset + 18);
    if (units_per_em_ < 16) throw FontError("the font's em is out of range");
    long_loca_ = u16(head.offset + 50) != 0;
    glyph_count_ = u16(maxp.offset + 4);
    metric_count_ = u16(hhea.offset + 34);
    if (metric_count_ == 0 || metric_count_ > glyph_count_)
        throw FontError("the font's metrics do not match its glyphs");
    if (require("hmtx").length < 4u * metric_count_ + 2u * (glyph_count_ - metric_count_))
        throw FontError("the font's metrics table is too short");
    if (require("loca").length < (long_loca_ ? 4u : 2u) * (glyph_count_ + 1u))
        throw FontError("the font's glyph index is too short");

    // The Unicode character map: the full repertoire (format 12) by preference, else the
    // basic plane (format 4).
    const Table cmap = require("cmap");
    const std::uint16_t count = u16(cmap.offset + 2);
    int best = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t rec = cmap.offset + 4 + 8u * i;
        const std::uint16_t platform = u16(rec), encoding = u16(rec + 2);
        const std::uint32_t at = cmap.offset + u32(rec + 4);
        if (at + 4 > cmap.offset + cmap.length) continue;
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        const std::uint16_t format = u16(at);
        const int rank = !unicode ? 0 : format == 12 ? 2 : format == 4 ? 1 : 0;
        if (rank <= best) continue;
        const std::uint32_t length = format == 12 ? u32(at + 4) : u16(at + 2);
        if (length > cmap.offset + cmap.length - at) continue;
        // the lookup's arrays lie inside the subtable, so that a lookup reads only inside it
        if (format == 12 && (length < 16 || u32(at + 12) > (length - 16) / 12)) continue;
        if (format == 4 && (length < 14 || 14u + 8u * (u16(at + 6) / 2) + 2u > length)) continue;
        best = rank;
        cmap_ = {at, length};
        cmap_format_ = format;
    }
    if (best == 0) throw FontError("the font has no Unicode character map");
}

std::uint16_t TrueTypeFont::u16(std::size_t at) const {
    if (at + 2 > bytes_.size() || at + 2 < at) throw FontError("the font file is cut short");
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes_[at]) << 8) |
                                      static_cast<std::uint8_t>(bytes_[at + 1]));
}

std::uint32_t TrueTypeFont::u32(std::size_t at) const {
    return (static_cast<std::uint32_t>(u16(at)) << 16) | u16(at + 2);
}

TrueTypeFont::Table TrueTypeFont::find(const char* tag) const {
    const std::uint16_t count = u16(directory_ + 4);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t rec = directory_ + 12 + 16u * i;
        u32(rec + 12);  // the record is inside the file
        if (bytes_.compare(rec, 4, tag) != 0) continue;
        const Table t{u32(rec + 8), u32(rec + 12)};
        if (t.offset > bytes_.size() || t.length > bytes_.size() - t.offset)
            throw FontError("a font table lies outside the file");
        return t;
    }
    return {};
}

TrueTypeFont::Table TrueTypeFont::require(const char* tag) const {
    const Table t = find(tag);
    if (t.length == 0) throw FontError(std::string("the font has no ") + tag + " table");
    return t;
}

GlyphId TrueTypeFont::glyph(char32_t cp) const {
    std::uint32_t g = 0;
    const std::uint32_t end = cmap_.offset + cmap_.length;
    if (cmap_format_ == 12) {
        const std::uint32_t groups = u32(cmap_.offset + 12);
        std::uint32_t lo = 0, hi = groups;  // groups are sorted by their first code
        while (lo < hi) {
            const std::uint32_t mid = (lo + hi) / 2;
            const std::size_t rec = cmap_.offset + 16 + 12u * mid;
            if (cp < u32(rec)) {
                hi = mid;
            } else if (cp > u32(rec + 4)) {
                lo = mid + 1;
            } else {
                g = u32(rec + 8) + (cp - u32(rec));
                break;
            }
        }
    } else {
        if (cp > 0xFFFF) return 0;
        const std::uint16_t segs = u16(cmap_.offset + 6) / 2;
        const std::size_t ends = cmap_.offset + 14, starts = ends + 2u * segs + 2,
                          deltas = starts + 2u * segs, ranges = deltas + 2u * segs;
        if (ranges + 2u * segs > end) return 0;
        for (std::uint16_t i = 0; i < segs; ++i) {
            if (cp > u16(ends + 2u * i)) continue;
            const std::uint16_t start = u16(starts + 2u * i);
            if (cp < start) break;
            const std::uint16_t delta = u16(deltas + 2u * i), range = u16(ranges + 2u * i);
            if (range == 0) {
                g = (cp + delta) & 0xFFFF;
            } else {
                const std::size_t at = ranges + 2u * i + range + 2u * (cp - start);
                if (at + 2 > end) return 0;
                const std::uint16_t raw = u16(at);
                g = raw == 0 ? 0 : (raw + delta) & 0xFFFF;
            }
            break;
        }
    }
    return g < glyph_count_ ? static_cast<GlyphId>(g) : 0;
}

int TrueTypeFont::to_thousandths(int units) const {
    return static_cast<int>(std::lround(units * 1000.0 / units_per_em_));
}

int TrueTypeFont::advance(GlyphId glyph) const {
    const Table hmtx = find("hmtx");
    const GlyphId entry = std::min<GlyphId>(glyph, metric_count_ - 1);
    return to_thousandths(u16(hmtx.offset + 4u * entry));
}

TrueTypeFont::Metrics TrueTypeFont::metrics() const {
    const Table head = find("head"), hhea = find("hhea"), os2 = find("OS/2");
    const auto s16 = [&](std::size_t at) {
        return to_thousandths(static_cast<std::int16_t>(u16(at)));
    };
    Metrics m{s16(head.offset + 36),
              s16(head.offset + 38),
              s16(head.offset + 40),
              s16(head.offset + 42),
              s16(hhea.offset + 4),
              s16(hhea.offset + 6),
              0};
    m.cap_height = os2.length >= 90 && u16(os2.offset) >= 2 ? s16(os2.offset + 88) : m.ascent;
    return m;
}

TrueTypeFont::Table TrueTypeFont::outline(GlyphId glyph) const {
    const Table loca = find("loca"), glyf = find("glyf");
    std::uint32_t from, to;
    if (long_loca_) {
        from = u32(loca.offset + 4u * glyph);
        to = u32(loca.offset + 4u * glyph + 4);
    } else {
        from = 2u * u16(loca.offset + 2u * glyph);
        to = 2u * u16(loca.offset + 2u * glyph + 2);
    }
    if (from >= to || to > glyf.length) return {};  // empty, or not a usable outline
    return {glyf.offset + from, to - from};
}

void TrueTypeFont::add_components(GlyphId glyph, std::set<GlyphId>& kept, int depth) const {
    if (glyph >= glyph_count_ || !kept.insert(glyph).second || depth > MAX_COMPONENT_DEPTH) return;
    const Table t = outline(glyph);
    if (t.length < 10 || static_cast<std::int16_t>(u16(t.offset)) >= 0) return;
    std::size_t at = t.offset + 10;
    const std::size_t end = t.offset + t.length;
    for (;;) {
        if (at + 4 > end) return;
        const std::uint16_t flags = u16(at), component = u16(at + 2);
        add_components(component, kept, depth + 1);
        at += 4 + ((flags & ARGS_ARE_WORDS) ? 4 : 2);
        if (flags & HAS_SCALE)
            at += 2;
        else if (flags & HAS_XY_SCALE)
            at += 4;
        else if (flags & HAS_TWO_BY_TWO)
            at += 8;
        if (!(flags & MORE_COMPONENTS)) return;
    }
}

std::string TrueTypeFont::subset(const std::set<GlyphId>& glyphs) const {
    std::set<GlyphId> kept;
    add_components(0, kept, 0);
    for (GlyphId g : glyphs) add_components(g, kept, 0);

    // New outlines and their index (always the long form), metrics of dropped glyphs zeroed.
    std::string glyf, loca;
    const Table hmtx_table = find("hmtx");
    std::string hmtx = bytes_.substr(hmtx_table.offset, hmtx_table.length);
    for (std::uint32_t g = 0; g < glyph_count_; ++g) {
        put32(loca, static_cast<std::uint32_t>(glyf.size()));
        if (kept.count(static_cast<GlyphId>(g))) {
            const Table t = outline(static_cast<GlyphId>(g));
            glyf.append(bytes_, t.offset, t.length);
            while (glyf.size() % 4) glyf += '\0';
        } else {
            const std::size_t at =
                g < metric_count_ ? 4u * g : 4u * metric_count_ + 2u * (g - metric_count_);
            const std::size_t width = g < metric_count_ ? 4 : 2;
            if (g != metric_count_ - 1u) std::memset(hmtx.data() + at, 0, width);
        }
    }
    put32(loca, static_cast<std::uint32_t>(glyf.size()));

    std::vector<std::pair<const char*, std::string>> tables;
    for (const char* tag : KEPT_TABLES) {
        std::string data;
        if (!std::strcmp(tag, "glyf")) {
            data = std::move(glyf);
        } else if (!std::strcmp(tag, "loca")) {
            data = std::move(loca);
        } else if (!std::strcmp(tag, "hmtx")) {
            data = std::move(hmtx);
        } else {
            const Table t = find(tag);
            if (t.length == 0) continue;
            data = bytes_.substr(t.offset, t.length);
            if (!std::strcmp(tag, "head")) {
                set32(data, 8, 0);           // checkSumAdjustment, set below
                data[50] = 0, data[51] = 1;  // indexToLocFormat: long
            }
        }
        tables.emplace_back(tag, std::move(data));
    }

    const auto count = static_cast<std::uint16_t>(tables.size());
    std::uint16_t power = 1, log2 = 0;
    while (power * 2 <= count) power *= 2, ++log2;
    std::string out;
    put32(out, 0x00010000);
    put16(out, count);
    put16(out, power * 16u);
    put16(out, log2);
    put16(out, count * 16u - power * 16u);
    std::uint32_t offset = 12 + 16u * count;
    for (const auto& [tag, data] : tables) {
        out.append(tag, 4);
        put32(out, checksum(data));
        put32(out, offset);
        put32(out, static_cast<std::uint32_t>(data.size()));
        offset += static_cast<std::uint32_t>((data.size() + 3) / 4 * 4);
    }
    std::size_t head_at = 0;
    for (const auto& [tag, data] : tables) {
        if (!std::strcmp(tag, "head")) head_at = out.size();
        out += data;
        while (out.size() % 4) out += '\0';
    }
    set32(out, head_at + 8, 0xB1B0AFBA - checksum(out));
    return out;
}

}  // namespace tovarin
