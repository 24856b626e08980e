#pragma once
// The study's own facts (substance, species and stage, duration, concentration unit, test ID,
// laboratory, operator, notes), entered in the window's "Study" form, read from a workbook's
// "Study" sheet or given on the command line (--study KEY=VALUE, --study-file FILE). A run
// holds them with its results; the report prints them under its author line, the workbook's
// "About" sheet and the JSON document ("study") list them, each only when set. The unit, when
// set, follows every dose and lethal concentration in the headings ("LC50 (mg/L)").

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovarin {

enum class StudyField { Substance, Species, Duration, Unit, TestId, Laboratory, Operator, Notes };
inline constexpr std::size_t STUDY_FIELD_COUNT = 8;

struct StudyFieldInfo {
    StudyField field;
    const char* key;    // the command line's and the JSON document's word: "test_id"
    const char* label;  // the window's, the report's and the sheets' words: "Test ID"
};

// Every field in the order the outputs list them.
const std::array<StudyFieldInfo, STUDY_FIELD_COUNT>& study_field_infos();
const StudyFieldInfo& study_field_info(StudyField f);

// The field a name stands for: its key or its label, or one of a few other words ("stage",
// "concentration unit", "id", "lab", "comments", ...), in any letter case, blanks, "_", "-" and
// a trailing ":" alike ("Test ID", "test_id", "TEST-ID:"). Nothing for any other name.
std::optional<StudyField> study_field_from_name(std::string_view name);

struct StudyFields {
    std::array<std::string, STUDY_FIELD_COUNT> values;

    const std::string& get(StudyField f) const { return values[static_cast<std::size_t>(f)]; }
    void set(StudyField f, std::string value) {
        values[static_cast<std::size_t>(f)] = std::move(value);
    }
    // No field set: every output is then as without study fields.
    bool empty() const;
    // The fields of `other` that are set replace these (the command line over a sheet's).
    void merge(const StudyFields& other);
    bool operator==(const StudyFields&) const = default;
};

// Label / value of each field that is set, in the order of study_field_infos(): the report's
// lines, the "About" sheet's rows.
std::vector<std::pair<std::string, std::string>> study_rows(const StudyFields& s);
// Key / value of each field that is set: the JSON document's "study" record.
std::vector<std::pair<std::string, std::string>> study_entries(const StudyFields& s);

// " (mg/L)" when the unit is set, else empty.
std::string unit_suffix(const StudyFields& s);
// A heading with the unit after its leading lethal-concentration or dose word: "LC50 (95% CI)"
// becomes "LC50 (mg/L) (95% CI)", "dose" becomes "dose (mg/L)"; unchanged without a unit.
std::string with_unit(const std::string& heading, const StudyFields& s);

// Reads "KEY=VALUE" into `s`; the failure's text when KEY names no field or "=" is missing.
std::optional<std::string> set_study_assignment(StudyFields& s, std::string_view assignment);
// The lines of a --study-file: "KEY=VALUE" (or "KEY: VALUE") each, blank lines and lines
// starting with "#" skipped; the first failure's text, naming its line, else nothing.
std::optional<std::string> read_study_text(StudyFields& s, std::string_view text);

}  // namespace tovarin
