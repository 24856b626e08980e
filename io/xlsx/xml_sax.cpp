#include "io/xlsx/xml_sax.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <new>

#include "platform/read_error.h"

namespace tovarin {

std::string_view xml_local_name(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

const char* xml_attr(const char** attrs, std::string_view name) {
    for (int i = 0; attrs && attrs[i]; i += 2)
        if (xml_local_name(attrs[i]) == name) return attrs[i + 1];
    return nullptr;
}

const char* xml_prefixed_attr(const char** attrs, std::string_view name) {
    for (int i = 0; attrs && attrs[i]; i += 2) {
        const std::string_view n = attrs[i];
        if (n.find(':') != std::string_view::npos && xml_local_name(n) == name) return attrs[i + 1];
    }
    return nullptr;
}

XmlParser::XmlParser(XmlHandler& handler, std::string part)
    : handler_(handler), part_(std::move(part)), parser_(XML_ParserCreate(nullptr)) {
    if (!parser_) throw std::bad_alloc();
    auto* p = static_cast<XML_Parser>(parser_);
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &XmlParser::on_start, &XmlParser::on_end);
    XML_SetCharacterDataHandler(p, &XmlParser::on_text);
    XML_SetStartDoctypeDeclHandler(p, &XmlParser::on_doctype);
    XML_SetEntityDeclHandler(p, &XmlParser::on_entity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlParser::~XmlParser() { XML_ParserFree(static_cast<XML_Parser>(parser_)); }

void XmlParser::fail(std::exception_ptr e) {
    if (!error_) error_ = std::move(e);
    XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

void XmlParser::on_start(void* self, const char* name, const char** attrs) {
    auto* me = static_cast<XmlParser*>(self);
    try {
        me->handler_.start(xml_local_name(name), attrs);
    } catch (...) {
        me->fail(std::current_exception());
    }
}

void XmlParser::on_end(void* self, const char* name) {
    auto* me = static_cast<XmlParser*>(self);
    try {
        me->handler_.end(xml_local_name(name));
    } catch (...) {
        me->fail(std::current_exception());
    }
}

void XmlParser::on_text(void* self, const char* s, int len) {
    auto* me = static_cast<XmlParser*>(self);
    try {
        me->handler_.text(std::string_view(s, static_cast<std::size_t>(len)));
    } catch (...) {
        me->fail(std::current_exception());
    }
}

void XmlParser::on_doctype(void* self, const char*, const char*, const char*, int) {
    auto* me = static_cast<XmlParser*>(self);
    me->fail(std::make_exception_ptr(
        ReadError("the workbook's part " + me->part_ +
                  " has a document type declaration, which workbooks never contain")));
}

void XmlParser::on_entity(void* self, const char*, int, const char*, int, const char*, const char*,
                          const char*, const char*) {
    auto* me = static_cast<XmlParser*>(self);
    me->fail(std::make_exception_ptr(
        ReadError("the workbook's part " + me->part_ +
                  " declares an XML entity, which workbooks never contain")));
}

void XmlParser::parse(const char* data, std::size_t size, bool last) {
    auto* p = static_cast<XML_Parser>(parser_);
    do {
        const std::size_t chunk = size > static_cast<std::size_t>(INT_MAX / 2) ? INT_MAX / 2 : size;
        const bool final_chunk = last && chunk == size;
        const XML_Status st = XML_Parse(p, data, static_cast<int>(chunk), final_chunk);
        if (error_) std::rethrow_exception(error_);
        if (st != XML_STATUS_OK) {
            throw ReadError("the workbook's part " + part_ + " is not well-formed XML (" +
                            XML_ErrorString(XML_GetErrorCode(p)) + " at line " +
                            std::to_string(XML_GetCurrentLineNumber(p)) + ")");
        }
        data += chunk;
        size -= chunk;
    } while (size > 0);
}

void XmlParser::feed(const char* data, std::size_t size) {
    if (size > 0) parse(data, size, false);
}

void XmlParser::finish() { parse("", 0, true); }

void parse_xml(XmlHandler& handler, const std::string& part, std::string_view doc) {
    XmlParser parser(handler, part);
    parser.feed(doc.data(), doc.size());
    parser.finish();
}

}  // namespace tovarin
