#pragma once
// Reads one worksheet part, given as XML, the way a workbook's sheet is read, and tells the
// outcome as text (the table cell by cell, or the fault), so that two ways of reading it can
// be compared. Shared by the tests and the fuzz target of the stretch reader.

#include <zip.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/sheet/cell_grid.h"
#include "io/xlsx/xlsx_cells.h"
#include "io/xlsx/xlsx_styles.h"
#include "io/xlsx/zip_archive.h"
#include "platform/read_error.h"
#include "platform/worker_threads.h"

namespace tovarin::test {

// A zip archive in memory holding `xml` as its member "s.xml", deflated.
inline std::string zip_one_part(const std::string& xml) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!out) throw std::runtime_error("no zip source");
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    zip_source_t* member = z ? zip_source_buffer(z, xml.data(), xml.size(), 0) : nullptr;
    if (!member || zip_file_add(z, "s.xml", member, 0) < 0 || zip_close(z) != 0) {
        zip_source_free(member);
        if (z) zip_discard(z);
        zip_source_free(out);
        throw std::runtime_error("cannot build the archive");
    }
    std::string bytes;
    if (zip_source_open(out) == 0) {
        char buf[1 << 16];
        for (zip_int64_t got; (got = zip_source_read(out, buf, sizeof buf)) > 0;)
            bytes.append(buf, static_cast<std::size_t>(got));
        zip_source_close(out);
    }
    zip_source_free(out);
    return bytes;
}

inline std::string number_text(double v) {
    if (std::isnan(v)) return "NA";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Every column: its name, kind and cells, each cell with its alternative.
inline std::string table_text(const DoseTable& t) {
    std::string out = "rows " + std::to_string(t.rows()) + "\n";
    for (const Column& c : t.columns) {
        out += "[" + std::to_string(c.name.index()) + ":" + cell_text(c.name) + "] kind " +
               std::to_string(static_cast<int>(c.kind)) + ":";
        for (std::int64_t v : c.ints) out += " " + std::to_string(v);
        for (double v : c.reals) out += " " + number_text(v);
        for (const Cell& v : c.cells) {
            out += " " + std::to_string(v.index()) + "/";
            out +=
                std::holds_alternative<double>(v) ? number_text(std::get<double>(v)) : cell_text(v);
        }
        out += "\n";
    }
    return out;
}

struct SheetSetting {
    std::vector<std::string> shared;  // the shared string table
    std::string styles;               // a style sheet part ("" for none)
    GridLimits limits;
};

// `plain_rows` false reads every byte with the general scanner on one thread.
inline std::string sheet_outcome(const std::string& zip_bytes, const SheetSetting& setting,
                                 bool plain_rows, int threads, std::size_t stretch_bytes) {
    set_worker_threads(threads);
    std::string out;
    try {
        const ZipArchive zip = ZipArchive::open_bytes(zip_bytes);
        XlsxStyles styles;
        if (!setting.styles.empty()) styles = XlsxStyles::parse("xl/styles.xml", setting.styles);
        CellGrid grid(setting.limits);
        SheetContext ctx{&setting.shared, &styles, false, plain_rows, stretch_bytes};
        read_sheet_cells(zip, "s.xml", ctx, grid);
        out = table_text(grid.to_table());
    } catch (const ReadError& e) {
        out = std::string("fault: ") + e.what();
    }
    set_worker_threads(1);
    return out;
}

}  // namespace tovarin::test
