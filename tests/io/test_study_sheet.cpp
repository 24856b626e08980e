// A workbook's "Study" sheet: read by the .xlsx and the .xls reader alike (workbooks written
// by LibreOffice Calc, tests/io/fixtures/README.md); a file without one, a CSV file and a
// damaged workbook give no fields and never fail.

#include <gtest/gtest.h>

#include <string>

#include "io/formats.h"
#include "io/sheet/study_sheet.h"

using namespace tovarin;

namespace {

std::string fixture(const char* name) {
    return std::string(TOVARIN_SOURCE_DIR) + "/tests/io/fixtures/" + name;
}

TEST(StudySheet, FieldsOfEachKindOfFile) {
    StudyFields lo;
    lo.set(StudyField::Substance, "Cypermethrin");
    lo.set(StudyField::Species, "Heliothis virescens, 3rd instar");
    lo.set(StudyField::Duration, "48 h");
    lo.set(StudyField::Unit, "mg/L");
    lo.set(StudyField::TestId, "7");
    lo.set(StudyField::Notes, "Batch 7");
    const struct {
        const char* file;
        const InputKind* kind;
        StudyFields study;
    } cases[] = {
        {"lo_study.xlsx", &kExcelInput, lo},       {"lo_study.xls", &kExcelInput, lo},
        {"lo_budworm.xlsx", &kExcelInput, {}},  // no such sheet
        {"lo_sheets.xls", &kExcelInput, {}},       {"lo_budworm.csv", &kCsvInput, {}},
        {"hostile_rels.xlsx", &kExcelInput, {}},  // damaged: the sheet never fails the load
        {"fuzz_xls_no_eof.xls", &kExcelInput, {}}, {"no_such_file.xlsx", &kExcelInput, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_study_sheet(*c.kind, fixture(c.file)), c.study) << c.file;
}

TEST(StudySheet, SheetNamesAndRows) {
    for (const char* name : {"Study", " study ", "STUDY"}) EXPECT_TRUE(is_study_sheet_name(name));
    for (const char* name : {"Studies", "Data", "", "Study 2"})
        EXPECT_FALSE(is_study_sheet_name(name)) << name;
    // the first row is a field like any other when it names one
    DoseTable t;
    t.add_column(Column::mixed("Operator", {Cell(std::string("Unit")), Cell()}));
    t.add_column(Column::mixed("R. Dias", {Cell(std::string("µg/bee")), Cell(1.0)}));
    const StudyFields s = study_from_sheet(t);
    EXPECT_EQ(s.get(StudyField::Operator), "R. Dias");
    EXPECT_EQ(s.get(StudyField::Unit), "µg/bee");
}

}  // namespace
