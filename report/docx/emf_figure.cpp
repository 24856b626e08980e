#include "report/docx/emf_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "report/pdf/helvetica_widths.h"
#include "report/pdf/winansi.h"

namespace tovarin {

namespace {

// Record types of the metafile format ([MS-EMF] 2.1.1).
enum : std::uint32_t {
    EMR_HEADER = 1,
    EMR_EOF = 14,
    EMR_SETBKMODE = 18,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
};
constexpr std::uint32_t NULL_BRUSH = 0x80000005, NULL_PEN = 0x80000008;

// Little-endian record bytes.
struct Bytes {
    std::string b;
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u16(std::uint16_t v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>(v >> 8);
    }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void f32(float v) {
        std::uint32_t u;
        static_assert(sizeof u == sizeof v);
        std::memcpy(&u, &v, sizeof u);
        u32(u);
    }
};

std::uint32_t colorref(const std::array<double, 3>& rgb) {
    const auto c = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return c(rgb[0]) | (c(rgb[1]) << 8) | (c(rgb[2]) << 16);
}

class Metafile {
  public:
    explicit Metafile(const FigureFrame& frame) : frame_(frame) {}

    // device units of 0.01 mm from the frame's top left corner
    std::int32_t x(double cm) const {
        return static_cast<std::int32_t>(std::lround((cm - frame_.left) * 1000));
    }
    std::int32_t y(double cm) const {
        return static_cast<std::int32_t>(std::lround((frame_.bottom + frame_.height - cm) * 1000));
    }

    void record(std::uint32_t type, const Bytes& body) {
        Bytes r;
        r.u32(type);
        r.u32(static_cast<std::uint32_t>(8 + body.b.size()));
        records_ += r.b + body.b;
        ++count_;
    }
    void simple(std::uint32_t type, std::uint32_t value) {
        Bytes b;
        b.u32(value);
        record(type, b);
    }

    void path(const FigurePath& p) {
        std::vector<std::array<std::int16_t, 2>> pts;
        for (const auto& [px, py] : p.points) {
            if (!std::isfinite(px) || !std::isfinite(py)) continue;
            const auto clamp16 = [](std::int32_t v) {
                return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32000, 32000));
            };
            pts.push_back({clamp16(x(px)), clamp16(y(py))});
        }
        if (pts.size() < 2) return;
        const std::uint32_t handle = 1;
        Bytes obj;
        obj.u32(handle);
        if (p.fill) {
            obj.u32(0);  // BS_SOLID
            obj.u32(colorref(p.rgb));
            obj.u32(0);
            record(EMR_CREATEBRUSHINDIRECT, obj);
            simple(EMR_SELECTOBJECT, handle);
            simple(EMR_SELECTOBJECT, NULL_PEN);
        } else {
            obj.u32(0);  // PS_SOLID
            obj.i32(std::max<std::int32_t>(1, std::lround(p.width_pt * 2540.0 / 72.0)));
            obj.i32(0);
            obj.u32(colorref(p.rgb));
            record(EMR_CREATEPEN, obj);
            simple(EMR_SELECTOBJECT, handle);
            simple(EMR_SELECTOBJECT, NULL_BRUSH);
        }
        Bytes b;
        std::int16_t x0 = pts[0][0], x1 = x0, y0 = pts[0][1], y1 = y0;
        for (const auto& q : pts) {
            x0 = std::min(x0, q[0]), x1 = std::max(x1, q[0]);
            y0 = std::min(y0, q[1]), y1 = std::max(y1, q[1]);
        }
        b.i32(x0), b.i32(y0), b.i32(x1), b.i32(y1);
        b.u32(static_cast<std::uint32_t>(pts.size()));
        for (const auto& q : pts) b.i16(q[0]), b.i16(q[1]);
        record(p.fill ? EMR_POLYGON16 : EMR_POLYLINE16, b);
        simple(EMR_SELECTOBJECT, p.fill ? NULL_BRUSH : NULL_PEN);
        simple(EMR_DELETEOBJECT, handle);
    }

    void text(const TextRun& t) {
        // the run's UTF-8 as UTF-16 code units (the report's texts are in the BMP)
        std::u16string units;
        for (std::size_t at = 0; at < t.text.size();) {
            const auto c = static_cast<unsigned char>(t.text[at]);
            char32_t cp = c;
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (extra) cp = c & (0x3F >> extra);
            ++at;
            for (; extra > 0 && at < t.text.size(); --extra, ++at)
                cp = (cp << 6) | (static_cast<unsigned char>(t.text[at]) & 0x3F);
            units += cp <= 0xFFFF ? static_cast<char16_t>(cp) : u'?';
        }
        if (units.empty()) return;
        const std::uint32_t font = 2;
        Bytes f;
        f.u32(font);
        f.i32(-static_cast<std::int32_t>(std::lround(t.size * 2540.0 / 72.0)));  // lfHeight
        f.i32(0), f.i32(0), f.i32(0);                                            // width, angles
        f.i32(t.font.find("Bold") != std::string::npos ? 700 : 400);
        f.b += std::string("\0\0\0\0\0\0\x05\0", 8);  // italic .. quality, pitch and family
        const std::u16string face = u"Arial";
        for (std::size_t i = 0; i < 32; ++i) f.u16(i < face.size() ? face[i] : 0);
        record(EMR_EXTCREATEFONTINDIRECTW, f);
        simple(EMR_SELECTOBJECT, font);
        simple(EMR_SETTEXTALIGN, 24u | (t.align == Align::Right ? 2u : 0u));  // baseline
        // the advance of each character: Helvetica's widths, which Arial shares
        std::vector<std::int32_t> dx;
        for (char16_t u : units) {
            const std::string one = utf8_to_winansi(std::string(1, u < 0x80 ? char(u) : 'n'));
            dx.push_back(static_cast<std::int32_t>(
                std::lround(winansi_width(false, one, t.size) * 2540.0 / 72.0)));
        }
        Bytes b;
        b.i32(0), b.i32(0), b.i32(-1), b.i32(-1);  // bounds not given
        b.u32(1);                                  // GM_COMPATIBLE
        b.f32(0), b.f32(0);
        const std::uint32_t header = 8 + 16 + 12 + 40;
        const std::uint32_t string_bytes =
            static_cast<std::uint32_t>((units.size() * 2 + 3) / 4 * 4);
        b.i32(x(t.x)), b.i32(y(t.y));
        b.u32(static_cast<std::uint32_t>(units.size()));
        b.u32(header);  // offString
        b.u32(0);       // options
        b.i32(0), b.i32(0), b.i32(-1), b.i32(-1);
        b.u32(header + string_bytes);  // offDx
        for (char16_t u : units) b.u16(u);
        while ((b.b.size() + 8) % 4) b.b += '\0';
        for (std::int32_t d : dx) b.i32(d);
        record(EMR_EXTTEXTOUTW, b);
        simple(EMR_SELECTOBJECT, 0x8000000D);  // SYSTEM_FONT, so the font can go
        simple(EMR_DELETEOBJECT, font);
    }

    std::string finish() {
        Bytes eof;
        eof.u32(0), eof.u32(16), eof.u32(20);
        record(EMR_EOF, eof);
        const std::int32_t w = static_cast<std::int32_t>(std::lround(frame_.width * 1000));
        const std::int32_t h = static_cast<std::int32_t>(std::lround(frame_.height * 1000));
        Bytes head;
        head.i32(0), head.i32(0), head.i32(w - 1), head.i32(h - 1);  // bounds, device units
        head.i32(0), head.i32(0), head.i32(w - 1), head.i32(h - 1);  // frame, 0.01 mm
        head.u32(0x464D4520);                                        // " EMF"
        head.u32(0x10000);
        head.u32(static_cast<std::uint32_t>(88 + records_.size()));
        head.u32(count_ + 1);
        head.u16(3);  // handles: the reserved one, a pen or brush, a font
        head.u16(0);
        head.u32(0), head.u32(0), head.u32(0);  // no description, no palette
        // a device of 0.01 mm units, A4-sized
        head.i32(21000), head.i32(29700), head.i32(210), head.i32(297);
        Bytes r;
        r.u32(EMR_HEADER);
        r.u32(88);
        return r.b + head.b + records_;
    }

  private:
    FigureFrame frame_;
    std::string records_;
    std::uint32_t count_ = 0;
};

}  // namespace

std::string emf_picture(const std::vector<FigurePath>& paths, const std::vector<TextRun>& texts,
                        const FigureFrame& frame) {
    Metafile m(frame);
    m.simple(EMR_SETBKMODE, 1);  // TRANSPARENT
    m.simple(EMR_SETTEXTCOLOR, 0);
    for (const FigurePath& p : paths) m.path(p);
    for (const TextRun& t : texts) m.text(t);
    return m.finish();
}

}  // namespace tovarin
