#include "report/pdf/pdf_stream.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace tovarin {

namespace {

// Kids of one page-tree node: far below the 8,191 entries PDF readers allow in one array.
constexpr std::size_t KIDS_PER_NODE = 1024;
// Bytes gathered before they go to the sink.
constexpr std::size_t BUFFER_BYTES = 1 << 16;

constexpr std::uint32_t CATALOG = 1;
constexpr std::uint32_t INFO = 2;

std::string ref(std::uint32_t number) { return std::to_string(number) + " 0 R"; }

std::string deflate(std::string_view content) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string out(size, '\0');
    const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                 reinterpret_cast<const Bytef*>(content.data()),
                                 static_cast<uLong>(content.size()), Z_DEFAULT_COMPRESSION);
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_OK) throw std::runtime_error("the page contents could not be compressed");
    out.resize(size);
    return out;
}

}  // namespace

std::string pdf_literal(std::string_view text) {
    std::string out = "(";
    for (unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += ')';
    return out;
}

std::string pdf_number(double value) {
    char buf[48];
    const double rounded = std::round(value * 1e5) / 1e5;
    std::snprintf(buf, sizeof buf, "%.5f", rounded == 0 ? 0.0 : rounded);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

PdfStream::PdfStream(const ByteSink& sink, double page_width_pt, double page_height_pt)
    : sink_(sink),
      media_box_("[0 0 " + pdf_number(page_width_pt) + " " + pdf_number(page_height_pt) + "]") {
    offsets_.assign(2, 0);  // the catalogue and the information, written last
    put("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    const char* names[] = {"Helvetica", "Helvetica-Bold"};
    std::uint32_t font_objects[2];
    for (int i = 0; i < 2; ++i) {
        font_objects[i] = new_object();
        begin_object(font_objects[i]);
        put(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + names[i] +
            " /Encoding /WinAnsiEncoding >>\nendobj\n");
    }
    standard_fonts_ = "/F1 " + ref(font_objects[0]) + " /F2 " + ref(font_objects[1]);
    fonts_ = new_object();
    begin_object(fonts_);
    put("<< /Font << " + standard_fonts_ + " >> /ProcSet [/PDF /Text] >>\nendobj\n");
}

std::uint32_t PdfStream::new_object() {
    offsets_.push_back(0);
    return static_cast<std::uint32_t>(offsets_.size());
}

void PdfStream::begin_object(std::uint32_t number) {
    offsets_[number - 1] = written_ + buffer_.size();
    put(std::to_string(number) + " 0 obj\n");
}

void PdfStream::put(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= BUFFER_BYTES) flush();
}

void PdfStream::flush() {
    if (buffer_.empty()) return;
    sink_(buffer_);
    written_ += buffer_.size();
    buffer_.clear();
}

void PdfStream::put_object(std::uint32_t number, std::string_view body) {
    begin_object(number);
    put(body);
    put("\nendobj\n");
}

void PdfStream::put_stream(std::uint32_t number, std::string_view entries, std::string_view data) {
    const std::string packed = deflate(data);
    begin_object(number);
    put("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode");
    put(entries);
    put(" >>\nstream\n");
    put(packed);
    put("\nendstream\nendobj\n");
}

void PdfStream::add_page(std::string_view content, const std::string& more_fonts) {
    if (pages_ % KIDS_PER_NODE == 0) {
        leaves_.push_back({new_object(), {}});
    }
    const std::uint32_t contents = new_object();
    put_stream(contents, "", content);
    const std::uint32_t page = new_object();
    const std::string resources =
        more_fonts.empty()
            ? ref(fonts_)
            : "<< /Font << " + standard_fonts_ + " " + more_fonts + " >> /ProcSet [/PDF /Text] >>";
    begin_object(page);
    put("<< /Type /Page /Parent " + ref(leaves_.back().number) + " /MediaBox " + media_box_ +
        " /Resources " + resources + " /Contents " + ref(contents) + " >>\nendobj\n");
    leaves_.back().kids.push_back(page);
    ++leaves_.back().count;
    ++pages_;
}

void PdfStream::finish(const std::string& producer) {
    if (pages_ == 0) add_page("");

    // The tree above the leaves, level by level, until one node holds them all.
    std::vector<std::vector<TreeNode>> levels;
    levels.push_back(std::move(leaves_));
    while (levels.back().size() > 1) {
        std::vector<TreeNode>& below = levels.back();
        std::vector<TreeNode> above;
        for (std::size_t i = 0; i < below.size(); ++i) {
            if (i % KIDS_PER_NODE == 0) above.push_back({new_object(), {}});
            above.back().kids.push_back(below[i].number);
            above.back().count += below[i].count;
            below[i].parent = above.back().number;
        }
        levels.push_back(std::move(above));
    }
    for (const std::vector<TreeNode>& level : levels) {
        for (const TreeNode& node : level) {
            begin_object(node.number);
            std::string kids;
            for (std::uint32_t kid : node.kids) kids += (kids.empty() ? "" : " ") + ref(kid);
            put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(node.count) +
                (node.parent ? " /Parent " + ref(node.parent) : std::string()) + " >>\nendobj\n");
        }
    }

    begin_object(CATALOG);
    put("<< /Type /Catalog /Pages " + ref(levels.back().front().number) + " >>\nendobj\n");
    begin_object(INFO);
    put("<< /Producer " + pdf_literal(producer) + " >>\nendobj\n");

    const std::uint64_t xref = written_ + buffer_.size();
    put("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n");
    for (std::uint64_t offset : offsets_) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offset));
        put(entry);
    }
    put("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + ref(CATALOG) +
        " /Info " + ref(INFO) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    flush();
}

}  // namespace tovarin
