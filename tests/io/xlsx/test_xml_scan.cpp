// The fast reader of worksheet XML against expat: the same events for every document, fed
// whole and split at every byte, and a refusal wherever expat refuses.

#include <gtest/gtest.h>

#include <string>

#include "io/xlsx/xml_sax.h"
#include "io/xlsx/xml_scan.h"
#include "platform/read_error.h"

namespace tovarin {
namespace {

// Events as one text: "<name a=v>" for a start, "</name>" for an end, "[text]" for text
// (adjacent text pieces joined, as handlers gather them).
class Recorder : public XmlHandler {
  public:
    std::string events;
    void start(std::string_view name, const char** attrs) override {
        flush();
        events += "<" + std::string(name);
        for (int i = 0; attrs && attrs[i]; i += 2)
            events += " " + std::string(attrs[i]) + "=" + std::string(attrs[i + 1]);
        events += ">";
    }
    void end(std::string_view name) override {
        flush();
        events += "</" + std::string(name) + ">";
    }
    void text(std::string_view chunk) override { text_ += chunk; }
    void flush() {
        if (!text_.empty()) events += "[" + text_ + "]";
        text_.clear();
    }

  private:
    std::string text_;
};

std::string with_expat(const std::string& doc) {
    Recorder r;
    try {
        parse_xml(r, "p.xml", doc);
    } catch (const ReadError& e) {
        return std::string("error: ") + e.what();
    }
    r.flush();
    return r.events;
}

// Fed in pieces of `piece` bytes (0: whole).
std::string with_scanner(const std::string& doc, std::size_t piece) {
    Recorder r;
    try {
        XmlScanner s(r, "p.xml");
        if (piece == 0) piece = doc.size() + 1;
        for (std::size_t at = 0; at < doc.size(); at += piece)
            s.feed(doc.data() + at, std::min(piece, doc.size() - at));
        s.finish();
    } catch (const ReadError& e) {
        return std::string("error: ") + e.what();
    }
    r.flush();
    return r.events;
}

TEST(XmlScan, SameEventsAsExpat) {
    const char* docs[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a/>",
        "\xEF\xBB\xBF<a x=\"1\" y='two'><b>t</b></a>",
        "<x:ws xmlns:x=\"u\"><x:row r=\"1\"><x:c r=\"A1\" "
        "t=\"s\"><x:v>0</x:v></x:c></x:row></x:ws>",
        "<a>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x20AC;&#x1F600;</a>",
        "<a v=\"&lt;&#38;&#x9;x\ty\nz\r\nw\">line\r\nbreak\rend\n</a>",
        "<a><![CDATA[<raw> & ]]]]><![CDATA[>\r\n]]></a>",
        "<!-- c --><?pi x?><a><!-- inside --><?pi y?>t<b/>u</a>\n<!-- after -->\n",
        "<a>  <t xml:space=\"preserve\">  two  </t>\n</a>",
        "<a>\xC3\xA1gua \xCF\x87\xC2\xB2</a>",
        "<a  x = \"1\"  ></a >",
    };
    for (const char* doc : docs) {
        const std::string want = with_expat(doc);
        ASSERT_EQ(want.rfind("error", 0), std::string::npos) << doc << ": " << want;
        for (std::size_t piece : {0, 1, 2, 3, 7}) EXPECT_EQ(with_scanner(doc, piece), want) << doc;
    }
}

TEST(XmlScan, RefusesWhatExpatRefuses) {
    const char* docs[] = {
        "",
        "just text",
        "<a>",
        "<a></b>",
        "<a><b></a></b>",
        "<a/><b/>",
        "<a/>junk",
        "<a>&undefined;</a>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>& x</a>",
        "<a x=1/>",
        "<a x=\"<\"/>",
        "<a x=\"1\"y=\"2\"/>",
        "<a>\x01</a>",
        "<a>\xC3</a>",
        "<a>\xFF</a>",
        "<a x=\"1",
        "<a><![CDATA[open</a>",
        "<a><!-- open</a>",
        "< a/>",
    };
    for (const char* doc : docs) {
        ASSERT_EQ(with_expat(doc).rfind("error", 0), 0u) << doc;
        for (std::size_t piece : {0, 1, 4}) {
            const std::string got = with_scanner(doc, piece);
            EXPECT_EQ(got.rfind("error: the workbook's part p.xml ", 0), 0u) << doc << ": " << got;
        }
    }
    // Nesting deeper than any workbook's is refused before it costs memory.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    EXPECT_NE(with_scanner(deep, 0).find("nested deeper"), std::string::npos);
    // No entity can be declared: a document type declaration is refused by name.
    EXPECT_EQ(with_scanner("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", 0),
              "error: the workbook's part p.xml has a document type declaration, which "
              "workbooks never contain");
}

TEST(XmlScan, OtherEncodingsGoToExpat) {
    // UTF-16 with a byte-order mark, and a declared single-byte code page.
    const std::string utf16("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18);
    EXPECT_EQ(with_scanner(utf16, 0), "<a>[\xC3\xA9]</a>");
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>";
    EXPECT_EQ(with_scanner(latin1, 3), "<a>[\xC3\xA9]</a>");
}

// Text longer than one piece reaches the handler whole, entities split nowhere.
TEST(XmlScan, LongTextKeepsEveryCharacter) {
    std::string body;
    for (int i = 0; i < 30000; ++i) body += i % 7 ? "ab\xC3\xA9" : "&amp;";
    const std::string doc = "<a>" + body + "</a>";
    const std::string want = with_expat(doc);
    for (std::size_t piece : {0, 4096, 65537}) EXPECT_EQ(with_scanner(doc, piece), want);
}

}  // namespace
}  // namespace tovarin
