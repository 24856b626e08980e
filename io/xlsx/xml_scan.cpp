#include "io/xlsx/xml_scan.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "io/text/byte_codec.h"
#include "io/text/text_decoding.h"
#include "platform/read_error.h"

namespace tovarin {

namespace {

// Text is handed on in pieces of about this size when no tag ends it sooner.
constexpr std::size_t kTextPiece = 1 << 16;
// A tag (with its attributes) longer than this is not a workbook's.
constexpr std::size_t kMaxTag = 16u << 20;
// Workbook parts nest a handful of elements deep.
constexpr std::size_t kMaxDepth = 256;

// What a byte is to the scanner, looked up as every byte of a tag is.
constexpr unsigned char kSpace = 1, kEndsName = 2, kNotPlain = 4;
constexpr std::array<unsigned char, 256> kByteClass = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned c : {' ', '\t', '\n', '\r'}) t[c] |= kSpace | kEndsName;
    for (unsigned c : {'/', '>', '=', '<', '"', '\''}) t[c] |= kEndsName;
    for (unsigned c = 0; c < 256; ++c)
        if (c < 0x20 || c >= 0x80 || c == '&') t[c] |= kNotPlain;
    return t;
}();

inline bool is_space(char c) { return kByteClass[static_cast<unsigned char>(c)] & kSpace; }

// Text with nothing to resolve or refuse, read as it stands: printable ASCII.
bool plain_text(std::string_view s) {
    for (char c : s)
        if (kByteClass[static_cast<unsigned char>(c)] & kNotPlain) return false;
    return true;
}

inline bool ends_name(char c) { return kByteClass[static_cast<unsigned char>(c)] & kEndsName; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// The encoding an XML declaration names, lower-cased; "" when it names none.
std::string declared_encoding(std::string_view decl) {
    const auto at = decl.find("encoding");
    if (at == std::string_view::npos) return "";
    std::size_t i = at + 8;
    while (i < decl.size() && is_space(decl[i])) ++i;
    if (i >= decl.size() || decl[i] != '=') return "";
    ++i;
    while (i < decl.size() && is_space(decl[i])) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return "";
    const char q = decl[i];
    const auto end = decl.find(q, i + 1);
    if (end == std::string_view::npos) return "";
    return lower(std::string(decl.substr(i + 1, end - i - 1)));
}

}  // namespace

XmlScanner::XmlScanner(XmlHandler& handler, std::string part)
    : handler_(handler), part_(std::move(part)) {}

XmlScanner::~XmlScanner() = default;

void XmlScanner::malformed(const std::string& why) const {
    const std::size_t upto = std::min(pos_, buf_.size());
    const std::size_t line =
        line_ + static_cast<std::size_t>(std::count(buf_.begin(), buf_.begin() + upto, '\n'));
    throw ReadError("the workbook's part " + part_ + " is not well-formed XML (" + why +
                    " at line " + std::to_string(line) + ")");
}

void XmlScanner::feed(const char* data, std::size_t size) {
    if (fallback_) return fallback_->feed(data, size);
    buf_.append(data, size);
    if (!decided_ && !decide(false)) return;
    if (fallback_) return;
    scan(false);
}

void XmlScanner::finish() {
    if (!decided_) decide(true);
    if (fallback_) return fallback_->finish();
    scan(true);
    if (!seen_root_) malformed("no element found");
    if (!open_ends_.empty()) malformed("unclosed token");
}

// An XML declaration that does not end within this many bytes is left to expat.
constexpr std::size_t DECLARATION_BYTES = 4096;

// Chooses between scanning and expat from the start of the document. False while too
// little of it has come to tell.
bool XmlScanner::decide(bool last) {
    std::string_view head(buf_);
    const auto to_expat = [&] {
        fallback_ = std::make_unique<XmlParser>(handler_, part_);
        std::string held;
        held.swap(buf_);
        fallback_->feed(held.data(), held.size());
        decided_ = true;
        return true;
    };
    if (head.size() < 4 && !last) return false;
    // UTF-16 or UTF-32, with or without a byte-order mark.
    if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF"))
        return to_expat();
    if (head.find('\0') < 4) return to_expat();
    std::size_t start = 0;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
    if (head.substr(start, 5) == "<?xml") {
        // Only the first bytes are searched, so the choice is the same however the document
        // arrives in pieces.
        const auto end = head.substr(0, DECLARATION_BYTES).find("?>", start);
        if (end == std::string_view::npos) {
            if (!last && head.size() < DECLARATION_BYTES) return false;
            return to_expat();  // let expat word the fault
        }
        const std::string enc = declared_encoding(head.substr(start, end - start));
        if (!enc.empty() && enc != "utf-8" && enc != "utf8" && enc != "us-ascii") return to_expat();
    }
    pos_ = start;
    decided_ = true;
    return true;
}

void XmlScanner::scan(bool last) {
    while (pos_ < buf_.size()) {
        if (buf_[pos_] == '<') {
            std::size_t at = pos_;
            if (!markup(at, last)) break;
            pos_ = at;
            continue;
        }
        const auto lt = buf_.find('<', pos_);
        if (lt != std::string::npos) {
            text_run(pos_, lt);
            pos_ = lt;
            continue;
        }
        if (last) {
            text_run(pos_, buf_.size());
            pos_ = buf_.size();
            break;
        }
        // No tag ends this text yet: hand on all but a possibly split entity or character.
        if (buf_.size() - pos_ < kTextPiece) break;
        std::size_t cut = buf_.size();
        const auto amp = buf_.rfind('&');
        if (amp != std::string::npos && amp >= pos_ && buf_.find(';', amp) == std::string::npos)
            cut = amp;
        while (cut > pos_ && (static_cast<unsigned char>(buf_[cut - 1]) & 0x80)) --cut;
        if (cut == pos_) break;
        text_run(pos_, cut);
        pos_ = cut;
    }
    if (last && pos_ < buf_.size()) malformed("unclosed token");
    if (buf_.size() - pos_ > kMaxTag) malformed("a tag longer than any workbook holds");
    line_ += static_cast<std::size_t>(std::count(buf_.begin(), buf_.begin() + pos_, '\n'));
    buf_.erase(0, pos_);
    pos_ = 0;
}

bool XmlScanner::markup(std::size_t& at, bool last) {
    const std::string_view rest = std::string_view(buf_).substr(at);
    const auto need_more = [&] {
        if (last) malformed("unclosed token");
        return false;
    };
    if (rest.size() < 2) return need_more();
    if (rest[1] == '?') {
        const auto end = rest.find("?>", 2);
        if (end == std::string_view::npos) return need_more();
        at += end + 2;
        return true;
    }
    if (rest[1] == '!') {
        if (rest.size() < 9) {
            // Too short to tell a comment, a CDATA section and a declaration apart.
            if (!last) return false;
        }
        if (rest.substr(0, 4) == "<!--") {
            const auto end = rest.find("-->", 4);
            if (end == std::string_view::npos) return need_more();
            at += end + 3;
            return true;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            const auto end = rest.find("]]>", 9);
            if (end == std::string_view::npos) return need_more();
            if (open_ends_.empty()) malformed("syntax error");
            const std::string_view raw = rest.substr(9, end - 9);
            if (!is_valid_utf8(raw)) malformed("invalid token");
            text_.assign(raw);
            // Line ends in a CDATA section are normalised as in other text.
            std::string norm;
            norm.reserve(text_.size());
            for (std::size_t i = 0; i < text_.size(); ++i) {
                if (text_[i] == '\r') {
                    norm += '\n';
                    if (i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
                } else {
                    norm += text_[i];
                }
            }
            if (!norm.empty()) handler_.text(norm);
            at += end + 3;
            return true;
        }
        if (rest.substr(0, 9) == "<!DOCTYPE")
            throw ReadError("the workbook's part " + part_ +
                            " has a document type declaration, which workbooks never contain");
        malformed("syntax error");
    }
    if (rest[1] == '/') return end_tag(at) || need_more();
    return start_tag(at) || need_more();
}

bool XmlScanner::start_tag(std::size_t& at) {
    const char* b = buf_.data();
    const std::size_t n = buf_.size();
    std::size_t i = at + 1;
    while (i < n && !ends_name(b[i])) ++i;
    if (i >= n) return false;
    const std::size_t name_end = i;
    if (name_end == at + 1) malformed("not well-formed");
    attr_text_.clear();
    attr_offsets_.clear();
    bool self_closing = false;
    for (;;) {
        const std::size_t before = i;
        while (i < n && is_space(b[i])) ++i;
        if (i >= n) return false;
        if (b[i] == '>') {
            ++i;
            break;
        }
        if (b[i] == '/') {
            if (i + 1 >= n) return false;
            if (b[i + 1] != '>') malformed("not well-formed");
            self_closing = true;
            i += 2;
            break;
        }
        if (i == before) malformed("not well-formed");  // attributes need a blank before them
        const std::size_t an = i;
        while (i < n && !ends_name(b[i])) ++i;
        if (i >= n) return false;
        if (i == an) malformed("not well-formed");
        const std::size_t an_end = i;
        while (i < n && is_space(b[i])) ++i;
        if (i >= n) return false;
        if (b[i] != '=') malformed("not well-formed");
        ++i;
        while (i < n && is_space(b[i])) ++i;
        if (i >= n) return false;
        const char q = b[i];
        if (q != '"' && q != '\'') malformed("not well-formed");
        // One pass to the closing quote, noting what the value holds.
        std::size_t close = i + 1;
        unsigned char seen = 0;
        bool lt = false;
        for (; close < n && b[close] != q; ++close) {
            seen |= kByteClass[static_cast<unsigned char>(b[close])];
            lt |= b[close] == '<';
        }
        if (close >= n) return false;
        if (lt) malformed("not well-formed");
        attr_offsets_.push_back(attr_text_.size());
        attr_text_.append(b + an, an_end - an);
        attr_text_ += '\0';
        attr_offsets_.push_back(attr_text_.size());
        if (seen & kNotPlain)
            decode(i + 1, close, attr_text_, true);
        else
            attr_text_.append(b + i + 1, close - i - 1);
        attr_text_ += '\0';
        i = close + 1;
    }
    if (open_ends_.empty() && seen_root_) malformed("junk after document element");
    seen_root_ = true;
    attrs_.clear();
    for (std::size_t off : attr_offsets_) attrs_.push_back(attr_text_.data() + off);
    attrs_.push_back(nullptr);
    // buf_ is left as it is until the handler returns.
    const std::string_view name(buf_.data() + at + 1, name_end - at - 1);
    at = i;
    pos_ = at;  // the handler may throw; nothing of this tag is read again
    handler_.start(xml_local_name(name), attrs_.data());
    if (self_closing) {
        handler_.end(xml_local_name(name));
    } else if (open_ends_.size() >= kMaxDepth) {
        malformed("elements nested deeper than in any workbook");
    } else {
        open_names_.append(name);
        open_ends_.push_back(open_names_.size());
    }
    return true;
}

bool XmlScanner::end_tag(std::size_t& at) {
    const std::size_t n = buf_.size();
    std::size_t i = at + 2;
    while (i < n && !ends_name(buf_[i])) ++i;
    const std::size_t name_end = i;
    while (i < n && is_space(buf_[i])) ++i;
    if (i >= n) return false;
    if (buf_[i] != '>') malformed("not well-formed");
    const std::string_view name(buf_.data() + at + 2, name_end - at - 2);
    const std::size_t begin = open_ends_.size() > 1 ? open_ends_[open_ends_.size() - 2] : 0;
    if (open_ends_.empty() || std::string_view(open_names_).substr(begin) != name)
        malformed("mismatched tag");
    open_ends_.pop_back();
    open_names_.resize(begin);
    at = i + 1;
    pos_ = at;
    handler_.end(xml_local_name(name));  // the same name, still in buf_
    return true;
}

void XmlScanner::text_run(std::size_t from, std::size_t to) {
    if (open_ends_.empty()) {
        for (std::size_t i = from; i < to; ++i)
            if (!is_space(buf_[i]))
                malformed(seen_root_ ? "junk after document element" : "syntax error");
        return;
    }
    if (from == to) return;
    const std::string_view raw(buf_.data() + from, to - from);
    if (plain_text(raw)) return handler_.text(raw);
    text_.clear();
    decode(from, to, text_, false);
    if (!text_.empty()) handler_.text(text_);
}

// Entity and character references resolved, line ends normalised; in an attribute value each
// blank becomes a space. Refuses control characters and malformed UTF-8.
void XmlScanner::decode(std::size_t from, std::size_t to, std::string& out, bool attribute) {
    const std::string_view s(buf_.data() + from, to - from);
    if (plain_text(s)) {
        out.append(s);
        return;
    }
    if (!is_valid_utf8(s)) malformed("invalid token");
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const auto b = static_cast<unsigned char>(c);
        if (c == '&') {
            const auto semi = s.find(';', i + 1);
            if (semi == std::string_view::npos || semi - i > 12) malformed("not well-formed");
            const std::string_view ref = s.substr(i + 1, semi - i - 1);
            if (ref == "lt") {
                out += '<';
            } else if (ref == "gt") {
                out += '>';
            } else if (ref == "amp") {
                out += '&';
            } else if (ref == "quot") {
                out += '"';
            } else if (ref == "apos") {
                out += '\'';
            } else if (ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                std::uint32_t cp = 0;
                std::size_t k = hex ? 2 : 1;
                if (k >= ref.size()) malformed("not well-formed");
                for (; k < ref.size(); ++k) {
                    const char d = ref[k];
                    int v = -1;
                    if (d >= '0' && d <= '9') v = d - '0';
                    if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
                    if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
                    if (v < 0) malformed("not well-formed");
                    cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
                    if (cp > 0x10FFFF) malformed("reference to invalid character number");
                }
                const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD ||
                                     (cp >= 0x20 && cp <= 0xD7FF) ||
                                     (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
                if (!allowed) malformed("reference to invalid character number");
                bytes::append_utf8(out, cp);
            } else {
                malformed("undefined entity");
            }
            i = semi;
        } else if (c == '\r') {
            out += attribute ? ' ' : '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (attribute && (c == '\n' || c == '\t')) {
            out += ' ';
        } else if (b < 0x20 && c != '\n' && c != '\t') {
            malformed("not well-formed");
        } else {
            out += c;
        }
    }
}

}  // namespace tovarin
