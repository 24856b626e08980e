#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "io/csv/csv_reader.h"
#include "platform/read_error.h"
#include "platform/worker_threads.h"

using namespace tovarin;

namespace {

const Column& col(const DoseTable& t, const std::string& name) {
    const Column* c = t.column(name);
    EXPECT_NE(c, nullptr) << name;
    return *c;
}

std::string text_at(const Column& c, std::size_t row) {
    const auto* s = std::get_if<std::string>(&c.cells.at(row));
    return s ? *s : "<not text>";
}

std::string read_error_text(const std::string& bytes) {
    try {
        read_csv_text(bytes);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

TEST(CsvReader, InfersOneKindPerColumn) {
    const DoseTable t = read_csv_text(
        "whole,gappy,real,mixed,na,blank\n"
        "1,1,0.5,1,NA,\n"
        "-20,,3,a,1,\n"
        "+3,7,1e-3,,2,\n");
    ASSERT_EQ(t.rows(), 3u);
    ASSERT_EQ(t.columns.size(), 6u);

    const Column& whole = col(t, "whole");
    ASSERT_EQ(whole.kind, ColumnKind::Integer);
    EXPECT_EQ(whole.ints, (std::vector<std::int64_t>{1, -20, 3}));

    // A whole-number column with an empty cell is real, the empty cell NaN.
    const Column& gappy = col(t, "gappy");
    ASSERT_EQ(gappy.kind, ColumnKind::Real);
    EXPECT_EQ(gappy.reals[0], 1.0);
    EXPECT_TRUE(std::isnan(gappy.reals[1]));
    EXPECT_EQ(gappy.reals[2], 7.0);

    const Column& real = col(t, "real");
    ASSERT_EQ(real.kind, ColumnKind::Real);
    EXPECT_EQ(real.reals, (std::vector<double>{0.5, 3.0, 0.001}));

    // Any text makes every non-empty cell text, numbers keeping their written form.
    const Column& mixed = col(t, "mixed");
    ASSERT_EQ(mixed.kind, ColumnKind::Mixed);
    EXPECT_EQ(text_at(mixed, 0), "1");
    EXPECT_EQ(text_at(mixed, 1), "a");
    EXPECT_TRUE(is_missing(mixed.cells[2]));

    // "NA" is text, not a missing value.
    const Column& na = col(t, "na");
    ASSERT_EQ(na.kind, ColumnKind::Mixed);
    EXPECT_EQ(text_at(na, 0), "NA");
    EXPECT_EQ(text_at(na, 2), "2");

    const Column& blank = col(t, "blank");
    ASSERT_EQ(blank.kind, ColumnKind::Real);
    for (double v : blank.reals) EXPECT_TRUE(std::isnan(v));
}

TEST(CsvReader, ReadsOnlyPlainDecimalsAsNumbers) {
    struct Case {
        std::string field;
        ColumnKind kind;
        double value;  // for numeric kinds
    };
    const Case cases[] = {
        {"42", ColumnKind::Integer, 42},
        {" 42 ", ColumnKind::Integer, 42},
        {"+7", ColumnKind::Integer, 7},
        {"-0", ColumnKind::Integer, 0},
        {"007", ColumnKind::Integer, 7},
        {"2.50", ColumnKind::Real, 2.5},
        {".5", ColumnKind::Real, 0.5},
        {"5.", ColumnKind::Real, 5},
        {"-1.5E+2", ColumnKind::Real, -150},
        {"9223372036854775808", ColumnKind::Real, 9223372036854775808.0},
        {"1e400", ColumnKind::Mixed, 0},  // too large for a double
        {"inf", ColumnKind::Mixed, 0},
        {"nan", ColumnKind::Mixed, 0},
        {"0x10", ColumnKind::Mixed, 0},
        {"1,5", ColumnKind::Mixed, 0},  // quoted below: a decimal comma stays text
        {"1e", ColumnKind::Mixed, 0},
        {"--1", ColumnKind::Mixed, 0},
        {" ", ColumnKind::Mixed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const DoseTable t = read_csv_text("x,y\n\"" + c.field + "\",1\n");
        const Column& x = t.columns.at(0);
        ASSERT_EQ(x.kind, c.kind);
        if (c.kind == ColumnKind::Integer) {
            EXPECT_EQ(x.ints.at(0), c.value);
        } else if (c.kind == ColumnKind::Real) {
            EXPECT_EQ(x.reals.at(0), c.value);
        } else {
            EXPECT_EQ(text_at(x, 0), c.field);
        }
    }
}

TEST(CsvReader, FollowsRfc4180Quoting) {
    const DoseTable t = read_csv_text(
        "\"treat,ment\",dose,note\r\n"
        "\"A, early\",\"5\",\"said \"\"hi\"\"\"\r\n"
        "\"B\nline two\",6,\"\"\r\n"
        "C,7,\"x\"y\r\n");
    ASSERT_EQ(t.rows(), 3u);
    EXPECT_EQ(t.columns[0].name_text(), "treat,ment");
    const Column& tr = t.columns[0];
    EXPECT_EQ(text_at(tr, 0), "A, early");
    EXPECT_EQ(text_at(tr, 1), "B\nline two");
    // A quoted number is a number.
    const Column& dose = t.columns[1];
    ASSERT_EQ(dose.kind, ColumnKind::Integer);
    EXPECT_EQ(dose.ints, (std::vector<std::int64_t>{5, 6, 7}));
    const Column& note = t.columns[2];
    EXPECT_EQ(text_at(note, 0), "said \"hi\"");
    EXPECT_TRUE(is_missing(note.cells[1]));  // "" is an empty field
    EXPECT_EQ(text_at(note, 2), "xy");       // text after a closing quote is kept
}

TEST(CsvReader, HeaderNamesLineEndsAndBlankLines) {
    // Names are kept as written; CR, LF and CRLF all end lines; blank lines are skipped and
    // the last line needs no line end.
    const DoseTable t = read_csv_text(" Dose ,N,dead\r1,10,2\n\n   \n2,10,5\r3,10,9");
    ASSERT_EQ(t.rows(), 3u);
    EXPECT_EQ(t.columns[0].name_text(), " Dose ");
    EXPECT_EQ(t.columns[2].ints, (std::vector<std::int64_t>{2, 5, 9}));

    const DoseTable header_only = read_csv_text("dose,n,dead\n");
    EXPECT_EQ(header_only.rows(), 0u);
    EXPECT_EQ(header_only.columns.size(), 3u);
}

TEST(CsvReader, DecodesUtf8AndWindows1252) {
    // the header as the reader gives it: a byte-order mark never belongs to the text, even when
    // bytes that are not UTF-8 follow it; such bytes make the whole file Windows-1252
    const std::pair<std::string, std::string> headers[] = {
        {"\xEF\xBB\xBF"
         "dose\n1\n",
         "dose"},
        {"dos\xC3\xA9\n1\n", "dos\xC3\xA9"},
        {"dos\xE9\n1\n", "dos\xC3\xA9"},
        {"\xEF\xBB\xBF"
         "d\xE9\n1\n",
         "d\xC3\xA9"},
    };
    for (const auto& [bytes, name] : headers)
        EXPECT_EQ(read_csv_text(bytes).columns.at(0).name_text(), name) << bytes;

    const DoseTable bom = read_csv_text(
        "\xEF\xBB\xBF"
        "dose,trat\n1,Ma\xC3\xA7\xC3\xA3\n");
    EXPECT_EQ(bom.columns[0].name_text(), "dose");
    EXPECT_EQ(text_at(bom.columns[1], 0), "Ma\xC3\xA7\xC3\xA3");

    const DoseTable cp = read_csv_text("dose,trat\n1,Ma\xE7\xE3\n2,5 \xB5g\n");
    EXPECT_EQ(text_at(cp.columns[1], 0), "Ma\xC3\xA7\xC3\xA3");
    EXPECT_EQ(text_at(cp.columns[1], 1), "5 \xC2\xB5g");

    // a byte that is not UTF-8 far into long plain text still makes the file Windows-1252
    const DoseTable late = read_csv_text("dose,trat\n1,plain ascii text\n2,later \xB5g\n");
    EXPECT_EQ(text_at(late.columns[1], 1), "later \xC2\xB5g");
    const DoseTable late_utf8 = read_csv_text("dose,trat\n1,plain ascii text\n2,later \xC2\xB5g\n");
    EXPECT_EQ(text_at(late_utf8.columns[1], 1), "later \xC2\xB5g");
}

TEST(CsvReader, SemicolonWhenTheHeaderHasNoComma) {
    const DoseTable semi = read_csv_text("dose;n;dead\n0,5;10;2\n1;10;4\n");
    ASSERT_EQ(semi.columns.size(), 3u);
    EXPECT_EQ(text_at(semi.columns[0], 0), "0,5");  // decimal comma left to the engine
    EXPECT_EQ(semi.columns[1].ints, (std::vector<std::int64_t>{10, 10}));

    // A comma in the header keeps the comma, semicolons in it or not.
    const DoseTable comma = read_csv_text("dose,note;x\n1,a;b\n");
    ASSERT_EQ(comma.columns.size(), 2u);
    EXPECT_EQ(text_at(comma.columns[1], 0), "a;b");
}

TEST(CsvReader, BadInputGivesAClearError) {
    struct Case {
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"", "The file is empty."},
        {"\n\r\n  \n", "The file is empty."},
        {"\xEF\xBB\xBF", "The file is empty."},
        {"a,b,c\n1,2\n", "Line 2 has 2 fields, but the header has 3."},
        {"a,b\n1,2\n\n1,2,3\n", "Line 4 has 3 fields, but the header has 2."},
        {"a,b\n\"x\ny\",2\n5\n", "Line 4 has 1 field, but the header has 2."},
        {"a,b\n1,\"open\n2,3\n", "The quoted field that starts on line 2 is never closed."},
        {std::string("PK\x03\x04\0\0junk", 10),
         "The file is not a text table (it holds binary data)."},
        {std::string("\xFF\xFE"
                     "d\0o\0",
                     6),
         "The file is UTF-16 text"},
        {std::string("\xFE\xFF\0d\0o", 6), "The file is UTF-16 text"},
        // UTF-32's little-endian mark begins with UTF-16's
        {std::string("\xFF\xFE\0\0d\0\0\0o\0\0\0", 12), "The file is UTF-32 text; save it"},
        {std::string("\0\0\xFE\xFF\0\0\0d", 8), "The file is UTF-32 text; save it"},
        {"\x01\x02\x03\x04\x05\x06,a\n", "The file is not a text table (it holds binary data)."},
    };
    for (const auto& c : cases) {
        EXPECT_NE(read_error_text(c.bytes).find(c.message), std::string::npos)
            << "input: " << c.bytes << "\ngot: " << read_error_text(c.bytes);
    }
}

TEST(CsvReader, ReportsFilesThatCannotBeRead) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "tovarin_csv_reader_test";
    fs::create_directories(dir);
    const fs::path file = dir / "t.csv";
    std::ofstream(file, std::ios::binary) << "dose,n,dead\n1,10,3\n";
    EXPECT_EQ(read_csv(file.string()).rows(), 1u);

    auto message = [](const std::string& path) -> std::string {
        try {
            read_csv(path);
        } catch (const ReadError& e) {
            return e.what();
        }
        return "<no error>";
    };
    EXPECT_EQ(message((dir / "missing.csv").string()),
              "File not found: " + (dir / "missing.csv").string());
    EXPECT_NE(message(dir.string()).find("is a folder"), std::string::npos);
    fs::remove_all(dir);
}

TEST(CsvReader, LargeTablesReadOnSeveralThreadsAsInOneGo) {
    // 60,000 rows (about 1.3 MB) whose columns change kind far into the file: `late_real` gets a
    // real, `late_text` a text and `gap` an empty field in its last rows; blank lines and CRLF
    // line ends on the way
    std::string csv = "whole,late_real,late_text,gap,label\r\n";
    constexpr int kRows = 60000;
    for (int i = 0; i < kRows; ++i) {
        csv += std::to_string(i) + ",";
        csv += (i == kRows - 10 ? std::string("2.5") : std::to_string(i % 7)) + ",";
        csv += (i == kRows - 20 ? std::string("x") : std::to_string(i % 5)) + ",";
        csv += (i == kRows - 1 ? std::string() : std::to_string(i % 3)) + ",";
        csv += "T" + std::to_string(i % 11) + (i % 1000 == 0 ? "\r\n\r\n" : "\r\n");
    }
    set_worker_threads(1);
    const DoseTable one = read_csv_text(csv);
    set_worker_threads(4);
    const DoseTable four = read_csv_text(csv);
    const std::string ragged = read_error_text(csv + "1,2\n");
    set_worker_threads(1);
    ASSERT_EQ(one.rows(), std::size_t{kRows});
    ASSERT_EQ(four.rows(), std::size_t{kRows});
    EXPECT_EQ(col(one, "whole").kind, ColumnKind::Integer);
    EXPECT_EQ(col(one, "late_real").kind, ColumnKind::Real);
    EXPECT_EQ(col(one, "late_text").kind, ColumnKind::Mixed);
    EXPECT_EQ(col(one, "gap").kind, ColumnKind::Real);
    EXPECT_EQ(text_at(col(one, "late_text"), kRows - 20), "x");
    EXPECT_EQ(text_at(col(one, "late_text"), 3), "3");
    for (std::size_t c = 0; c < one.columns.size(); ++c) {
        SCOPED_TRACE(c);
        const Column &a = one.columns[c], &b = four.columns[c];
        ASSERT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.ints, b.ints);
        EXPECT_EQ(a.cells, b.cells);
        ASSERT_EQ(a.reals.size(), b.reals.size());
        for (std::size_t i = 0; i < a.reals.size(); ++i)
            ASSERT_TRUE(a.reals[i] == b.reals[i] ||
                        (std::isnan(a.reals[i]) && std::isnan(b.reals[i])));
    }
    // a fault is reported with its line however the file was read
    EXPECT_EQ(ragged,
              "Line " + std::to_string(kRows + 62) + " has 2 fields, but the header has 5.");
}

TEST(CsvReader, LargeFilesReadAsFromMemory) {
    // a file of more than 64 KB is looked at in its first 64 KB before it is read whole; every
    // table, and every fault, must be the one its bytes give when read from memory
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "tovarin_csv_file_test";
    fs::create_directories(dir);
    const fs::path file = dir / "t.csv";
    auto body = [](const std::string& sep, const std::string& eol, int rows) {
        std::string s;
        for (int i = 0; i < rows; ++i) {
            // labels with a two-byte and a three-byte character, so that some straddle 64 KB
            s += "T" + std::to_string(i % 97) + (i % 3 == 0 ? "\xC3\xA9" : "\xE2\x82\xAC") + sep;
            s += std::to_string(i % 4 + 1) + sep + std::to_string(i % 10) + ".125" + sep + "20";
            s += sep + std::to_string(i % 21) + (i % 500 == 0 ? eol + "  " + eol : eol);
        }
        return s;
    };
    const std::string header = "treatment,replicate,dose,n,dead";
    const std::string plain = header + "\n" + body(",", "\n", 20000);
    // `plain` with `what` at the end of its last field
    auto late = [&](const std::string& what) {
        return plain.substr(0, plain.size() - 1) + what + "\n";
    };
    // labels in quotes, as R writes them; with line feeds and doubled quotes in some, so that
    // some straddle 64 KB
    auto quoted = [](bool odd) {
        std::string s = "\"treatment\",\"dose\",\"n\",\"dead\"\n";
        for (int i = 0; i < 30000; ++i) {
            s += "\"T" + std::to_string(i % 97);
            if (odd) s += i % 2 ? "\n\"\"x\"\"" : "\r\n";
            s += "\"," + std::to_string(i % 10) + ".5,20," + std::to_string(i % 21) + "\n";
        }
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain", plain},
        {"bom, crlf and end-of-file marks",
         "\xEF\xBB\xBF" + header + "\r\n" + body(",", "\r\n", 20000) + "\x1A\x1A"},
        {"semicolons, no line end at the end",
         "treatment;replicate;dose;n;dead\n" + body(";", "\n", 20000) + "T1;1;2;20;3"},
        {"a text field far down a column of numbers", late("x")},
        {"a quote far down", late("\"")},
        {"quoted labels", quoted(false)},
        {"quoted labels with line feeds and doubled quotes", quoted(true)},
        {"a Windows-1252 byte far down", late("\xE9")},
        {"a NUL far down", late(std::string(1, '\0'))},
        {"a short line far down", plain + "T1,2\n" + body(",", "\n", 10)},
        {"a line longer than 64 KB", plain + std::string(70000, 'a') + ",1,2,3,4\n"},
        {"blank lines first", std::string(70000, '\n') + plain},
    };
    auto outcome = [&file](const std::function<DoseTable()>& read) {
        try {
            const DoseTable t = read();
            std::string s = std::to_string(t.rows());
            for (const Column& k : t.columns) {
                s += "|" + std::to_string(int(k.kind)) + cell_text(k.name);
                for (std::size_t r = 0; r < k.size(); ++r) s += "," + cell_text(k.cell(r));
            }
            return s;
        } catch (const ReadError& e) {
            std::string reason = e.what();
            if (reason.back() == '.') reason.pop_back();
            // a reason of the file read names the file, however the system spells its path
            return reason.substr(0, reason.find(": " + file.string()));
        }
    };
    // on several threads too
    for (const int threads : {1, 4}) {
        set_worker_threads(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on threads: " + std::to_string(threads));
            std::ofstream(file, std::ios::binary) << c.bytes;
            const std::string from_memory = outcome([&] { return read_csv_text(c.bytes); });
            const std::string from_file = outcome([&] { return read_csv(file.string()); });
            EXPECT_EQ(from_file.substr(0, 200), from_memory.substr(0, 200));
            EXPECT_TRUE(from_file == from_memory);
        }
    }
    set_worker_threads(1);
    fs::remove_all(dir);
}
