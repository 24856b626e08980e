#include "report/docx/docx_report.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/read_error.h"
#include "report/docx/docx_document.h"

namespace tovarin {

namespace {

// The parts' modification time: 2000-01-01, so that a report's bytes depend on its content only.
constexpr time_t PART_TIME = 946684800;

const char* CONTENT_TYPES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";

const char* PACKAGE_RELS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";

const char* DOCUMENT_RELS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// Arial, as Word and LibreOffice give Helvetica, 9 pt unless a run says otherwise.
const char* STYLES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" "
    "w:eastAsia=\"Arial\" w:cs=\"Arial\"/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/>"
    "<w:lang w:val=\"en-GB\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
    "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
    "<w:name w:val=\"Normal\"/></w:style><w:style w:type=\"table\" w:default=\"1\" "
    "w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/><w:tblPr><w:tblCellMar>"
    "<w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style></w:styles>";

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

std::string zip_reason(zip_t* z) { return zip_strerror(z); }

void add_part(zip_t* z, const std::string& name, const std::string& bytes,
              const std::string& path) {
    // libzip copies nothing: the source reads `bytes`, which live until the archive is closed
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (!src) throw WriteError("Could not write " + path + ": " + zip_reason(z));
    const zip_int64_t at = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (at < 0) {
        zip_source_free(src);
        throw WriteError("Could not write " + path + ": " + zip_reason(z));
    }
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(at), PART_TIME, 0);
}

}  // namespace

bool is_word_report_path(const std::string& path) {
    constexpr std::string_view ext = ".docx";
    if (path.size() < ext.size()) return false;
    return std::equal(
        ext.begin(), ext.end(), path.end() - static_cast<std::ptrdiff_t>(ext.size()),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

void write_report_docx(const std::vector<ReportPage>& pages, const std::string& path) {
    const std::string document = docx_document_xml(pages);
    const std::vector<std::string> pictures = figure_pictures(pages);
    std::string rels = DOCUMENT_RELS;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        rels.insert(rels.rfind("</Relationships>"),
                    "<Relationship Id=\"rIdFigure" + n +
                        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/image\" Target=\"media/figure" +
                        n + ".emf\"/>");
    }
    std::vector<std::pair<std::string, std::string>> parts{{"[Content_Types].xml", CONTENT_TYPES},
                                                           {"_rels/.rels", PACKAGE_RELS},
                                                           {"word/document.xml", document},
                                                           {"word/_rels/document.xml.rels", rels},
                                                           {"word/styles.xml", STYLES}};
    for (std::size_t i = 0; i < pictures.size(); ++i)
        parts.emplace_back("word/media/figure" + std::to_string(i + 1) + ".emf", pictures[i]);
    write_atomically(path, [&](const std::string& tmp) {
        int err = 0;
        std::unique_ptr<zip_t, ZipCloser> z(zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
        if (!z) {
            zip_error_t e;
            zip_error_init_with_code(&e, err);
            const std::string reason = zip_error_strerror(&e);
            zip_error_fini(&e);
            throw WriteError("Could not write " + path + ": " + reason);
        }
        for (const auto& [name, bytes] : parts) add_part(z.get(), name, bytes, path);
        if (zip_close(z.get()) != 0) {
            const std::string reason = zip_reason(z.get());
            throw WriteError("Could not write " + path + ": " + reason);
        }
        (void)z.release();  // closed
    });
}

void export_word_report(const std::map<std::string, TreatmentResult>& results,
                        const CombinedFit* combo, const RatioTable* ratios, const std::string& path,
                        const MethodChoices& method, const Provenance* provenance,
                        const TreatmentFailures* failures, const ReportOptions& options) {
    write_report_docx(layout_report(results, combo, ratios, method, provenance, failures, options),
                      path);
}

}  // namespace tovarin
