#pragma once
// A streaming XML reader over expat for the parts of a workbook. Element and attribute
// names reach the handler without their namespace prefix. Document type declarations are
// refused, so no entity can be declared (no "billion laughs").

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace tovarin {

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    // `attrs` is expat's list: name, value, name, value, ..., nullptr.
    virtual void start(std::string_view name, const char** attrs) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view chunk) { (void)chunk; }
};

// The value of the attribute whose local name is `name`, or nullptr.
const char* xml_attr(const char** attrs, std::string_view name);
// The value of a namespaced attribute (a prefix is required) whose local name is `name`.
const char* xml_prefixed_attr(const char** attrs, std::string_view name);
// `name` without its "prefix:".
std::string_view xml_local_name(std::string_view name);

class XmlParser {
  public:
    // `part` names the document in error texts ("xl/workbook.xml").
    XmlParser(XmlHandler& handler, std::string part);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Throws ReadError on malformed XML; rethrows what the handler throws.
    void feed(const char* data, std::size_t size);
    void finish();

  private:
    void parse(const char* data, std::size_t size, bool last);
    static void on_start(void* self, const char* name, const char** attrs);
    static void on_end(void* self, const char* name);
    static void on_text(void* self, const char* s, int len);
    static void on_doctype(void* self, const char*, const char*, const char*, int);
    static void on_entity(void* self, const char*, int, const char*, int, const char*, const char*,
                          const char*, const char*);
    void fail(std::exception_ptr e);

    XmlHandler& handler_;
    std::string part_;
    void* parser_;  // XML_Parser
    std::exception_ptr error_;
};

// Parses a whole document held in memory.
void parse_xml(XmlHandler& handler, const std::string& part, std::string_view doc);

}  // namespace tovarin
