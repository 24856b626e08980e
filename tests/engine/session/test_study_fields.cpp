// Study fields: the names a "Study" sheet and --study accept, the unit in the headings and the
// --study-file lines.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/session/provenance.h"
#include "engine/session/study_fields.h"

using namespace tovarin;

namespace {

TEST(StudyFields, NamesOfEachField) {
    const struct {
        const char* name;
        std::optional<StudyField> field;
    } cases[] = {
        {"substance", StudyField::Substance},
        {"Test substance", StudyField::Substance},
        {"SPECIES", StudyField::Species},
        {"Species and stage", StudyField::Species},
        {"stage", StudyField::Species},
        {"Test duration", StudyField::Duration},
        {"duration:", StudyField::Duration},
        {"unit", StudyField::Unit},
        {"Concentration unit", StudyField::Unit},
        {"test_id", StudyField::TestId},
        {"Test ID", StudyField::TestId},
        {" TEST-ID ", StudyField::TestId},
        {"laboratory", StudyField::Laboratory},
        {"Lab", StudyField::Laboratory},
        {"operator", StudyField::Operator},
        {"Notes", StudyField::Notes},
        {"comments", StudyField::Notes},
        {"", std::nullopt},
        {"dose", std::nullopt},
        {"test ids", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(study_field_from_name(c.name), c.field) << c.name;
    // every key and label reads back as its own field
    for (const StudyFieldInfo& info : study_field_infos()) {
        EXPECT_EQ(study_field_from_name(info.key), info.field) << info.key;
        EXPECT_EQ(study_field_from_name(info.label), info.field) << info.label;
    }
}

TEST(StudyFields, UnitFollowsTheLeadingWordOfAHeading) {
    StudyFields none;
    StudyFields mg;
    mg.set(StudyField::Unit, "mg/L");
    const struct {
        const char* heading;
        const char* plain;
        const char* with_mg;
    } cases[] = {
        {"LC50 (95% CI)", "LC50 (95% CI)", "LC50 (mg/L) (95% CI)"},
        {"LC90 (99% CI)", "LC90 (99% CI)", "LC90 (mg/L) (99% CI)"},
        {"dose", "dose", "dose (mg/L)"},
        {"LC50", "LC50", "LC50 (mg/L)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(with_unit(c.heading, none), c.plain);
        EXPECT_EQ(with_unit(c.heading, mg), c.with_mg);
    }
    EXPECT_EQ(unit_suffix(none), "");
    EXPECT_EQ(unit_suffix(mg), " (mg/L)");
}

TEST(StudyFields, AssignmentsAndTheirFailures) {
    StudyFields s;
    EXPECT_EQ(set_study_assignment(s, "substance=Cypermethrin"), std::nullopt);
    EXPECT_EQ(set_study_assignment(s, "notes = a=b: c "), std::nullopt);
    EXPECT_EQ(s.get(StudyField::Substance), "Cypermethrin");
    EXPECT_EQ(s.get(StudyField::Notes), "a=b: c");
    EXPECT_EQ(*set_study_assignment(s, "substance"),
              "a study field is KEY=VALUE, not \"substance\"");
    EXPECT_EQ(*set_study_assignment(s, "colour=red"),
              "no study field is named \"colour\" (the fields: substance, species, duration, "
              "unit, test_id, laboratory, operator, notes)");
    // set fields only, in the fields' order
    EXPECT_EQ(study_rows(s), (std::vector<std::pair<std::string, std::string>>{
                                 {"Substance", "Cypermethrin"}, {"Notes", "a=b: c"}}));
    EXPECT_EQ(study_entries(s), (std::vector<std::pair<std::string, std::string>>{
                                    {"substance", "Cypermethrin"}, {"notes", "a=b: c"}}));
}

TEST(StudyFields, FileLinesMergeAndEmptiness) {
    StudyFields s;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(read_study_text(s, "\xEF\xBB\xBF# a study\r\nunit: mg/L\r\n\r\nTest ID=T-7\n"),
              std::nullopt);
    EXPECT_EQ(s.get(StudyField::Unit), "mg/L");
    EXPECT_EQ(s.get(StudyField::TestId), "T-7");
    EXPECT_FALSE(s.empty());
    EXPECT_EQ(*read_study_text(s, "unit=mg\nbogus line\n"),
              "line 2: a study field is KEY=VALUE, not \"bogus line\"");
    StudyFields over;
    over.set(StudyField::Unit, "µg");
    s.merge(over);
    EXPECT_EQ(s.get(StudyField::Unit), "µg");
    EXPECT_EQ(s.get(StudyField::TestId), "T-7");
}

}  // namespace

namespace {

TEST(StudyFields, AboutRowsLeadWithTheFieldsThatAreSet) {
    Provenance p;
    p.file = "a.csv";
    const auto plain = provenance_rows(p);
    EXPECT_EQ(plain.front().first, "File");
    p.study.set(StudyField::Species, "Daphnia magna, < 24 h");
    p.study.set(StudyField::Operator, "R. Dias");
    const auto rows = provenance_rows(p);
    ASSERT_EQ(rows.size(), plain.size() + 2);
    EXPECT_EQ(rows[0],
              (std::pair<std::string, std::string>{"Species and stage", "Daphnia magna, < 24 h"}));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"Operator", "R. Dias"}));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), rows.begin() + 2));
}

}  // namespace
