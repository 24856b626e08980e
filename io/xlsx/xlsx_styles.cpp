#include "io/xlsx/xlsx_styles.h"

#include <charconv>
#include <map>
#include <string>

#include "io/sheet/excel_dates.h"
#include "io/xlsx/xml_sax.h"

namespace tovarin {

namespace {

int to_int(const char* s, int fallback) {
    if (!s) return fallback;
    int v = fallback;
    const std::string_view t(s);
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() ? v : fallback;
}

class StylesHandler : public XmlHandler {
  public:
    std::map<int, std::string> custom_formats;
    std::vector<int> xf_formats;

    void start(std::string_view name, const char** attrs) override {
        if (name == "numFmt") {
            const int id = to_int(xml_attr(attrs, "numFmtId"), -1);
            const char* code = xml_attr(attrs, "formatCode");
            if (id >= 0 && code) custom_formats[id] = code;
        } else if (name == "cellXfs") {
            in_cell_xfs_ = true;
        } else if (name == "xf" && in_cell_xfs_) {
            xf_formats.push_back(to_int(xml_attr(attrs, "numFmtId"), 0));
        }
    }
    void end(std::string_view name) override {
        if (name == "cellXfs") in_cell_xfs_ = false;
    }

  private:
    bool in_cell_xfs_ = false;
};

}  // namespace

XlsxStyles XlsxStyles::parse(const std::string& part, std::string_view xml) {
    StylesHandler h;
    parse_xml(h, part, xml);
    XlsxStyles out;
    out.date_xf_.reserve(h.xf_formats.size());
    for (int id : h.xf_formats) {
        const auto custom = h.custom_formats.find(id);
        out.date_xf_.push_back(custom != h.custom_formats.end()
                                   ? is_date_format_code(custom->second)
                                   : is_builtin_date_format(id));
    }
    return out;
}

}  // namespace tovarin
