#include "io/xlsx/xlsx_package.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/sheet/sheet_choice.h"
#include "io/xlsx/xml_sax.h"
#include "platform/read_error.h"

namespace tovarin {

namespace {

struct Relationship {
    std::string id, type, target;
};

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

class RelsHandler : public XmlHandler {
  public:
    std::vector<Relationship> rels;
    void start(std::string_view name, const char** attrs) override {
        if (name != "Relationship") return;
        const char* mode = xml_attr(attrs, "TargetMode");
        if (mode && std::string_view(mode) == "External") return;
        const char* id = xml_attr(attrs, "Id");
        const char* type = xml_attr(attrs, "Type");
        const char* target = xml_attr(attrs, "Target");
        if (id && type && target) rels.push_back({id, type, target});
    }
    void end(std::string_view) override {}
};

struct SheetEntry {
    std::string name, rel_id;
};

class WorkbookHandler : public XmlHandler {
  public:
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    void start(std::string_view name, const char** attrs) override {
        if (name == "sheet") {
            const char* n = xml_attr(attrs, "name");
            const char* id = xml_prefixed_attr(attrs, "id");
            if (id) sheets.push_back({n ? n : "", id});
        } else if (name == "workbookPr") {
            const char* d = xml_attr(attrs, "date1904");
            if (d) date1904 = std::string_view(d) == "1" || std::string_view(d) == "true";
        }
    }
    void end(std::string_view) override {}
};

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" (the package) -> "_rels/.rels".
std::string rels_path_of(const std::string& part) {
    const auto slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

std::vector<Relationship> read_rels(const ZipArchive& zip, const std::string& rels_part) {
    RelsHandler h;
    if (!zip.contains(rels_part)) return {};
    parse_xml(h, rels_part, zip.read(rels_part));
    return std::move(h.rels);
}

const Relationship* find_type(const std::vector<Relationship>& rels, std::string_view type_tail) {
    for (const auto& r : rels)
        if (ends_with(r.type, type_tail)) return &r;
    return nullptr;
}

}  // namespace

std::string resolve_part_path(const std::string& source, const std::string& target) {
    std::string joined;
    if (!target.empty() && target.front() == '/') {
        joined = target.substr(1);
    } else {
        const auto slash = source.rfind('/');
        joined =
            (slash == std::string::npos ? std::string() : source.substr(0, slash + 1)) + target;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        auto end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (parts.empty())
                throw ReadError("the workbook refers to a part outside the package: " + target);
            parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = end + 1;
    }
    if (parts.empty()) throw ReadError("the workbook refers to an empty part name");
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

XlsxParts locate_xlsx_parts(const ZipArchive& zip) {
    XlsxParts parts;
    const auto package_rels = read_rels(zip, "_rels/.rels");
    if (const auto* r = find_type(package_rels, "/officeDocument"))
        parts.workbook = resolve_part_path("", r->target);
    else
        parts.workbook = "xl/workbook.xml";
    if (!zip.contains(parts.workbook))
        throw ReadError("the file is not an .xlsx workbook (it has no workbook part)");

    WorkbookHandler wb;
    parse_xml(wb, parts.workbook, zip.read(parts.workbook));
    parts.date1904 = wb.date1904;

    const auto rels = read_rels(zip, rels_path_of(parts.workbook));
    // Chart sheets and dialog sheets hold no cells: only worksheets are candidates.
    std::unordered_map<std::string_view, const Relationship*> by_id;
    for (const auto& r : rels) by_id[r.id] = &r;  // the last of equal ids, as before
    std::vector<std::string> names, targets;
    for (const auto& sheet : wb.sheets) {
        const auto it = by_id.find(sheet.rel_id);
        if (it == by_id.end() || !ends_with(it->second->type, "/worksheet")) continue;
        names.push_back(sheet.name);
        targets.push_back(it->second->target);
        parts.worksheets.emplace_back(sheet.name, it->second->target);
    }
    if (!names.empty()) {
        const std::size_t chosen = choose_sheet(names);
        parts.sheet = resolve_part_path(parts.workbook, targets[chosen]);
        parts.sheet_name = names[chosen];
    }
    if (parts.sheet.empty()) throw ReadError("the workbook has no worksheet");
    if (!zip.contains(parts.sheet))
        throw ReadError("the workbook's worksheet part " + parts.sheet + " is missing");

    if (const auto* r = find_type(rels, "/sharedStrings"))
        parts.shared_strings = resolve_part_path(parts.workbook, r->target);
    if (const auto* r = find_type(rels, "/styles"))
        parts.styles = resolve_part_path(parts.workbook, r->target);
    if (!parts.shared_strings.empty() && !zip.contains(parts.shared_strings))
        throw ReadError("the workbook's shared strings part " + parts.shared_strings +
                        " is missing");
    if (!parts.styles.empty() && !zip.contains(parts.styles)) parts.styles.clear();
    return parts;
}

}  // namespace tovarin
