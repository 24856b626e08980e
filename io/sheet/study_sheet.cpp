#include "io/sheet/study_sheet.h"

#include <exception>

#include "io/xls/xls_reader.h"
#include "io/xlsx/xlsx_reader.h"

namespace tovarin {

namespace {

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

void take(StudyFields& s, const Cell& name, const Cell& value) {
    const auto field = study_field_from_name(cell_text(name));
    if (!field) return;
    s.set(*field, std::string(trimmed(cell_text(value))));
}

}  // namespace

bool is_study_sheet_name(std::string_view name) {
    name = trimmed(name);
    if (name.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        const char c = name[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != "study"[i]) return false;
    }
    return true;
}

StudyFields study_from_sheet(const DoseTable& sheet) {
    StudyFields s;
    if (sheet.columns.size() < 2) return s;
    const Column& names = sheet.columns[0];
    const Column& values = sheet.columns[1];
    take(s, names.name, values.name);
    for (std::size_t r = 0; r < sheet.rows(); ++r) take(s, names.cell(r), values.cell(r));
    return s;
}

StudyFields read_study_sheet(const InputKind& kind, const std::string& path) {
    try {
        // the reader read_table_as takes for this kind and name
        const InputFormat* format = input_format_of(path);
        if (!format || format->kind != &kind)
            for (const InputFormat& f : kInputFormats)
                if (f.kind == &kind) {
                    format = &f;
                    break;
                }
        std::optional<DoseTable> sheet;
        if (format && format->read == &read_xlsx)
            sheet = read_xlsx_sheet(path, is_study_sheet_name);
        else if (format && format->read == &read_xls)
            sheet = read_xls_sheet(path, is_study_sheet_name);
        return sheet ? study_from_sheet(*sheet) : StudyFields();
    } catch (const std::exception&) {
        return StudyFields();
    }
}

}  // namespace tovarin
