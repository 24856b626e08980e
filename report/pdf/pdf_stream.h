#pragma once
// A PDF document of text pages written out as it is built: each page goes to the sink as soon as
// it is added, so memory stays that of one page whatever the number of pages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace tovarin {

class PdfStream {
  public:
    // The fonts every page can name: /F1 is Helvetica, /F2 Helvetica-Bold, both WinAnsi.
    PdfStream(const ByteSink& sink, double page_width_pt, double page_height_pt);

    // One page from its content stream (PDF operators, uncompressed). `more_fonts` names the
    // embedded fonts the page draws with beyond /F1 and /F2 ("/U1 12 0 R"); a page without
    // them shares the one resource dictionary.
    void add_page(std::string_view content, const std::string& more_fonts = {});

    // A new object number, for an object written later with put_object or put_stream.
    std::uint32_t new_object();
    // Object `number` with the dictionary or other value `body`.
    void put_object(std::uint32_t number, std::string_view body);
    // Object `number` as a compressed stream of `data`; `entries` are added to its dictionary.
    void put_stream(std::uint32_t number, std::string_view entries, std::string_view data);

    // The page tree, catalogue, information and cross-reference table; a document without
    // pages gets one blank page.
    void finish(const std::string& producer);

  private:
    // One node of the page tree: a leaf holds pages, a node above it holds nodes.
    struct TreeNode {
        std::uint32_t number;
        std::vector<std::uint32_t> kids;
        std::size_t count = 0;     // pages below it
        std::uint32_t parent = 0;  // none for the root
    };

    void begin_object(std::uint32_t number);
    void put(std::string_view bytes);
    void flush();

    ByteSink sink_;
    std::string buffer_;
    std::uint64_t written_ = 0;
    std::vector<std::uint64_t> offsets_;  // by object number - 1
    std::string media_box_;
    std::uint32_t fonts_ = 0;       // object number of the shared resource dictionary
    std::string standard_fonts_;    // "/F1 3 0 R /F2 4 0 R"
    std::vector<TreeNode> leaves_;  // in page order
    std::size_t pages_ = 0;
};

// `text` (WinAnsi bytes) as a PDF literal string: parentheses and backslashes escaped, bytes
// outside printable ASCII as octal escapes, so the file's text parts stay plain ASCII.
std::string pdf_literal(std::string_view text);

// A coordinate with at most five decimals and no trailing zeros ("56.69291", "10", "-0.5").
std::string pdf_number(double value);

}  // namespace tovarin
