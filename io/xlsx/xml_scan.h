#pragma once
// A fast streaming reader for the large parts of a workbook (worksheets, shared strings),
// which are plain UTF-8 XML of elements, attributes and text. It gives the same events as
// XmlParser (xml_sax.h) and refuses what a workbook never holds (document type declarations,
// undefined entities, mismatched tags, malformed UTF-8). A document in another encoding is
// handed to XmlParser.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "io/xlsx/xml_sax.h"

namespace tovarin {

class XmlScanner {
  public:
    // `part` names the document in error texts ("xl/worksheets/sheet1.xml").
    XmlScanner(XmlHandler& handler, std::string part);
    ~XmlScanner();
    XmlScanner(const XmlScanner&) = delete;
    XmlScanner& operator=(const XmlScanner&) = delete;

    // Throws ReadError on malformed XML; rethrows what the handler throws.
    void feed(const char* data, std::size_t size);
    void finish();

    // Everything given so far has been read as UTF-8 by this scanner, up to the end of a tag,
    // with `depth()` elements open.
    bool between_tags() const { return decided_ && !fallback_ && pos_ == buf_.size(); }
    std::size_t depth() const { return open_ends_.size(); }

  private:
    bool decide(bool last);
    void scan(bool last);
    // Each returns false when the buffer ends before the construct does.
    bool markup(std::size_t& at, bool last);
    bool start_tag(std::size_t& at);
    bool end_tag(std::size_t& at);
    void text_run(std::size_t from, std::size_t to);
    // Appends the decoded text of buf_[from, to) to `out`.
    void decode(std::size_t from, std::size_t to, std::string& out, bool attribute);
    [[noreturn]] void malformed(const std::string& why) const;

    XmlHandler& handler_;
    std::string part_;
    std::unique_ptr<XmlParser> fallback_;  // a document not in UTF-8
    bool decided_ = false;
    std::string buf_;
    std::size_t pos_ = 0;   // first byte of buf_ not yet read
    std::size_t line_ = 1;  // line of buf_'s first byte
    // The names of the open elements, one after another, and where each ends.
    std::string open_names_;
    std::vector<std::size_t> open_ends_;
    bool seen_root_ = false;
    std::string text_, attr_text_;
    std::vector<std::size_t> attr_offsets_;
    std::vector<const char*> attrs_;
};

}  // namespace tovarin
