#include "engine/session/study_fields.h"

#include <algorithm>

namespace tovarin {

namespace {

// lower case, blanks, "_" and "-" as one space, no blank or ":" at either end
std::string name_key(std::string_view name) {
    std::string out;
    bool gap = false;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t' || c == '_' || c == '-' || c == '\r' || c == '\n') {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : ch;
    }
    while (!out.empty() && (out.back() == ':' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

struct Alias {
    const char* name;
    StudyField field;
};

// words other than the keys and labels that a "Study" sheet may use
constexpr Alias kAliases[] = {
    {"test substance", StudyField::Substance},
    {"chemical", StudyField::Substance},
    {"compound", StudyField::Substance},
    {"stage", StudyField::Species},
    {"organism", StudyField::Species},
    {"species/stage", StudyField::Species},
    {"duration", StudyField::Duration},
    {"exposure", StudyField::Duration},
    {"exposure duration", StudyField::Duration},
    {"concentration unit", StudyField::Unit},
    {"dose unit", StudyField::Unit},
    {"units", StudyField::Unit},
    {"id", StudyField::TestId},
    {"test", StudyField::TestId},
    {"study id", StudyField::TestId},
    {"lab", StudyField::Laboratory},
    {"analyst", StudyField::Operator},
    {"technician", StudyField::Operator},
    {"note", StudyField::Notes},
    {"comments", StudyField::Notes},
    {"remarks", StudyField::Notes},
};

}  // namespace

const std::array<StudyFieldInfo, STUDY_FIELD_COUNT>& study_field_infos() {
    static const std::array<StudyFieldInfo, STUDY_FIELD_COUNT> all{{
        {StudyField::Substance, "substance", "Substance"},
        {StudyField::Species, "species", "Species and stage"},
        {StudyField::Duration, "duration", "Test duration"},
        {StudyField::Unit, "unit", "Concentration unit"},
        {StudyField::TestId, "test_id", "Test ID"},
        {StudyField::Laboratory, "laboratory", "Laboratory"},
        {StudyField::Operator, "operator", "Operator"},
        {StudyField::Notes, "notes", "Notes"},
    }};
    return all;
}

const StudyFieldInfo& study_field_info(StudyField f) {
    return study_field_infos()[static_cast<std::size_t>(f)];
}

std::optional<StudyField> study_field_from_name(std::string_view name) {
    const std::string k = name_key(name);
    if (k.empty()) return std::nullopt;
    for (const StudyFieldInfo& info : study_field_infos())
        if (k == name_key(info.key) || k == name_key(info.label)) return info.field;
    for (const Alias& a : kAliases)
        if (k == a.name) return a.field;
    return std::nullopt;
}

bool StudyFields::empty() const {
    return std::all_of(values.begin(), values.end(),
                       [](const std::string& v) { return v.empty(); });
}

void StudyFields::merge(const StudyFields& other) {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!other.values[i].empty()) values[i] = other.values[i];
}

std::vector<std::pair<std::string, std::string>> study_rows(const StudyFields& s) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const StudyFieldInfo& info : study_field_infos())
        if (!s.get(info.field).empty()) rows.emplace_back(info.label, s.get(info.field));
    return rows;
}

std::vector<std::pair<std::string, std::string>> study_entries(const StudyFields& s) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const StudyFieldInfo& info : study_field_infos())
        if (!s.get(info.field).empty()) rows.emplace_back(info.key, s.get(info.field));
    return rows;
}

std::string unit_suffix(const StudyFields& s) {
    const std::string& unit = s.get(StudyField::Unit);
    return unit.empty() ? std::string() : " (" + unit + ")";
}

std::string with_unit(const std::string& heading, const StudyFields& s) {
    const std::string suffix = unit_suffix(s);
    if (suffix.empty()) return heading;
    // the unit goes after the first word ("LC50", "dose"), before what qualifies it
    const std::size_t end = heading.find(' ');
    if (end == std::string::npos) return heading + suffix;
    return heading.substr(0, end) + suffix + heading.substr(end);
}

std::optional<std::string> set_study_assignment(StudyFields& s, std::string_view assignment) {
    const std::size_t eq = assignment.find_first_of("=:");
    if (eq == std::string_view::npos)
        return "a study field is KEY=VALUE, not \"" + std::string(assignment) + "\"";
    const std::string_view key = trimmed(assignment.substr(0, eq));
    const auto field = study_field_from_name(key);
    if (!field) {
        std::string keys;
        for (const StudyFieldInfo& info : study_field_infos())
            keys += (keys.empty() ? "" : ", ") + std::string(info.key);
        return "no study field is named \"" + std::string(key) + "\" (the fields: " + keys + ")";
    }
    s.set(*field, std::string(trimmed(assignment.substr(eq + 1))));
    return std::nullopt;
}

std::optional<std::string> read_study_text(StudyFields& s, std::string_view text) {
    // a byte-order mark is no part of the first key
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t line_no = 0;
    while (!text.empty()) {
        ++line_no;
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (auto failure = set_study_assignment(s, line))
            return "line " + std::to_string(line_no) + ": " + *failure;
    }
    return std::nullopt;
}

}  // namespace tovarin
