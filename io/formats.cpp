#include "io/formats.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>

#include "platform/input_file.h"
#include "platform/read_error.h"

namespace tovarin {

void write_csv_export(const DoseTable& t, const std::string& path, const AboutRows&) {
    write_csv(t, path);
}

void write_xlsx_export(const DoseTable& t, const std::string& path, const AboutRows& about) {
    write_xlsx(t, path, "Toxicity", &about);
}

void write_xlsx_numeric_export(const DoseTable& t, const std::string& path, const AboutRows& about,
                               const NumericSheets& sheets) {
    write_xlsx(t, path, "Toxicity", &about, &sheets);
}

bool has_extension(std::string_view path, std::string_view extension) {
    if (path.size() < extension.size()) return false;
    const std::string_view tail = path.substr(path.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

const InputFormat* input_format_of(const std::string& path) {
    for (const InputFormat& f : kInputFormats)
        if (has_extension(path, f.extension)) return &f;
    return nullptr;
}

const InputKind& input_kind_of(const std::string& path) {
    const InputFormat* f = input_format_of(path);
    return f ? *f->kind : *kInputFormats[0].kind;
}

DoseTable read_table_as(const InputKind& kind, const std::string& path) {
    const InputFormat* format = input_format_of(path);
    if (!format || format->kind != &kind)
        format = &*std::find_if(std::begin(kInputFormats), std::end(kInputFormats),
                                [&](const InputFormat& f) { return f.kind == &kind; });
    try {
        return format->read(path);
    } catch (const ReadError& e) {
        throw ReadError(naming_file(e.what(), path));
    } catch (const std::bad_alloc&) {
        throw ReadError(out_of_memory_text(path));
    } catch (const std::length_error&) {
        throw ReadError(out_of_memory_text(path));
    }
}

std::string load_failure_prefix(const InputKind& kind) {
    return "Could not load " + std::string(kind.name) + ": ";
}

std::string filter_patterns(const InputKind& kind) {
    std::string patterns;
    for (const InputFormat& f : kInputFormats) {
        if (f.kind != &kind) continue;
        if (!patterns.empty()) patterns += ';';
        patterns += '*';
        patterns += f.extension;
    }
    return patterns;
}

DoseTable read_spreadsheet(const std::string& path) { return read_table_as(kExcelInput, path); }

bool is_spreadsheet_path(const std::string& path) {
    const InputFormat* f = input_format_of(path);
    return f && f->kind == &kExcelInput;
}

const ExportFormat& export_format_of(const std::string& path) {
    for (const ExportFormat& f : kExportFormats)
        if (has_extension(path, f.extension)) return f;
    return kExportFormats[0];
}

}  // namespace tovarin
