// Display and JSON forms of the command line's output.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <vector>

#include "cli/json_output.h"
#include "cli/json_writer.h"
#include "cli/result_views.h"
#include "cli/text_table.h"
#include "engine/probit/number_format.h"
#include "json_tree.h"
#include "platform/worker_threads.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(JsonForms, RealsAreShortestAndNonFiniteValuesAreSpelledOut) {
    Json doc = Json::array({json_real(0.1), json_real(2.0), json_real(1e-5), json_real(1e16),
                            json_real(-45.6789), json_real(NaN), json_real(Inf), json_real(-Inf),
                            json_real(1.0 / 3.0)});
    EXPECT_EQ(dump_json(doc),
              "[0.1, 2.0, 1e-05, 1e+16, -45.6789, null, \"inf\", \"-inf\", "
              "0.3333333333333333]\n");
    // Every finite value reads back to the same double.
    for (double v : {0.1, 1.0 / 3.0, 6.309573444801933, 5e-324, 1.7976931348623157e308}) {
        const auto back = nlohmann::json::parse(dump_json(Json::array({json_real(v)})));
        EXPECT_EQ(back[0].get<double>(), v);
    }
}

TEST(JsonForms, StreamedRealsMatchHandWrittenTexts) {
    struct Case {
        double value;
        const char* text;
        bool library_agrees;  // nlohmann's dump writes the same text
    };
    const Case cases[] = {
        {0.1, "0.1", true},
        {2.0, "2.0", true},
        {-0.0, "-0.0", true},
        {1e-7, "1e-07", true},
        {0.0001, "0.0001", true},
        {2.5e-8, "2.5e-08", true},
        {1e21, "1e+21", true},
        {123456789012345680.0, "1.2345678901234568e+17", true},
        {5e-324, "5e-324", true},
        {1.7976931348623157e308, "1.7976931348623157e+308", true},
        {1.0 / 3.0, "0.3333333333333333", true},
        // fixed notation up to 16 integer digits, where the library switches at 16
        {1e15, "1000000000000000.0", false},
        {1e16, "1e+16", true},
        // shortest digits, where the library's 17 digits also read back
        {6.7242774898431824e16, "6.724277489843182e+16", false},
    };
    for (const Case& c : cases) {
        std::string text;
        append_real(text, c.value);
        EXPECT_EQ(text, c.text);
        if (c.library_agrees) {
            EXPECT_EQ(nlohmann::json(c.value).dump(), c.text);
        }
    }
    // not a number and the infinities keep their forms inside a streamed array
    std::ostringstream out;
    {
        JsonWriter w(out);
        w.begin_array(true);
        for (double v : {NaN, Inf, -Inf, 0.5}) w.real(v);
        w.value(std::int64_t{-9223372036854775807 - 1});
        w.value(std::uint64_t{18446744073709551615u});
        w.end_array();
        w.finish();
    }
    EXPECT_EQ(out.str(),
              "[null, \"inf\", \"-inf\", 0.5, -9223372036854775808, 18446744073709551615]\n");
}

TEST(JsonForms, StreamedRealsAreTheTextsOfTheTableExport) {
    // random bit patterns and values of every size, each written twice or more, so that
    // texts written again from memory are checked as well as new ones
    std::mt19937_64 bits(7);
    std::uniform_real_distribution<double> exponent(-330.0, 309.0);
    std::vector<double> values = {0.0, -0.0, 5e-324, 1e-5, 1e16, 9007199254740993.0};
    for (int i = 0; i < 40000; ++i) {
        const std::uint64_t b = bits();
        double any;
        std::memcpy(&any, &b, sizeof any);
        const double scaled = (b & 1 ? -1.0 : 1.0) * std::pow(10.0, exponent(bits));
        for (double v : {any, scaled})
            if (std::isfinite(v)) values.push_back(v);
        values.push_back(values[bits() % values.size()]);
    }
    std::ostringstream out;
    std::string expected = "[";
    {
        JsonWriter w(out);
        w.begin_array(true);
        for (double v : values) {
            w.real(v);
            expected += (expected.size() > 1 ? ", " : "") + repr_double(v);
        }
        w.end_array();
        w.finish();
    }
    EXPECT_TRUE(out.str() == expected + "]\n");
}

TEST(JsonForms, StreamedLayoutIndentsContainersAndKeepsEmptyOnesShort) {
    std::ostringstream out;
    {
        JsonWriter w(out);
        w.begin_object();
        w.key("a").begin_array(false);
        w.end_array();
        w.key("b").begin_object();
        w.end_object();
        w.key("c").begin_array(false);
        w.begin_array(true);
        w.value(1);
        w.value(2);
        w.end_array();
        w.begin_array(true);
        w.end_array();
        w.end_array();
        w.key("d").begin_array(false);
        w.begin_object();
        w.key("x \u2013 \"y\"").null();
        w.end_object();
        w.end_array();
        w.end_object();
        w.finish();
    }
    EXPECT_EQ(out.str(),
              "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    [1, 2],\n    []\n  ],\n"
              "  \"d\": [\n    {\n      \"x \u2013 \\\"y\\\"\": null\n    }\n  ]\n}\n");
}

TEST(JsonForms, NestedDocumentsStayValidJson) {
    Json doc;
    doc["text"] = "LC50 (95% CI) \u2013 \"quoted\"";
    doc["empty"] = Json::array();
    doc["rows"] = Json::array({Json::array({1, json_real(NaN)}), Json::object()});
    const auto back = nlohmann::json::parse(dump_json(doc));
    EXPECT_EQ(back["text"], "LC50 (95% CI) \u2013 \"quoted\"");
    EXPECT_TRUE(back["rows"][0][1].is_null());
    EXPECT_TRUE(back["empty"].empty());
}

TEST(DisplayForms, ComparisonRowsDecideAtFivePercent) {
    CombinedTests tests;
    tests.parallelism = {1, 3.8414588, 0.05};  // exactly 0.05 accepts
    tests.equality = {0, 0.0, NaN};            // no degrees of freedom: NaN p rejects
    const TextRows rows = comparison_rows(tests);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Parallelism (equal slopes)", "1", "3.8415",
                                                 "0.0500", "Accept"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Equality (coincident curves)", "0", "0.0000",
                                                 "NA", "Reject"}));
}

TEST(DisplayForms, RatioRowsUseFourSignificantDigitsAndNA) {
    RatioTable t = {
        {50, "A", "B", 2.04749, 1.23456, 3.456789, METHOD_FIELLER, NOTE_FIELLER, ""},
        {12, "A", "C", 123456.7, NaN, 4.0, METHOD_DELTA, NOTE_DELTA, ""},
        {90, "A", "D", Inf, 1.0, Inf, METHOD_DELTA, NOTE_DELTA, ""},
    };
    const TextRows rows = ratio_rows(t);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"LC50", "A", "B", "2.047", "1.235\u20133.457",
                                                 METHOD_FIELLER, NOTE_FIELLER}));
    EXPECT_EQ(rows[1][0], "LC12");
    EXPECT_EQ(rows[1][3], "1.235e+05");
    EXPECT_EQ(rows[1][4], "NA");
    EXPECT_EQ(rows[2][3], "NA");
    EXPECT_EQ(rows[2][4], "NA");
    EXPECT_EQ(ratio_rows({}), (TextRows{{"NA", "NA", "NA", "NA", "NA", "NA", "Load data"}}));
}

TEST(DisplayForms, TextTableAlignsByCharactersNotBytes) {
    EXPECT_EQ(display_width("\u03c7\u00b2"), 2u);
    EXPECT_EQ(display_width("\u26a0\ufe0f ok"), 4u);
    const std::string table = render_text_table({"a", "b"}, {{"\u00b1\u00b1", "x"}, {"z", "y"}});
    EXPECT_EQ(table, "a   b\n--  -\n\u00b1\u00b1  x\nz   y\n");
}

// Many rows (written in blocks on several threads), wide characters in every column, a short
// row and empty cells: each line padded as a simple loop over the cells pads it.
TEST(DisplayForms, TextTableOfManyRowsOnThreads) {
    set_worker_threads(4);
    const std::vector<std::string> headers = {"Treatment", "\u03c7\u00b2 (p)", "GOF"};
    TextRows rows;
    for (int i = 0; i < 150; ++i) {
        rows.push_back({"T" + std::to_string(i), i % 7 == 0 ? "\u00b1" : std::to_string(i * i),
                        i % 5 == 0 ? "" : "Lack of fit"});
        if (i == 77) rows.back().pop_back();
    }
    const std::string table = render_text_table(headers, rows);
    set_worker_threads(1);
    std::vector<std::size_t> widths(headers.size());
    auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], display_width(row[c]));
    };
    measure(headers);
    for (const auto& row : rows) measure(row);
    auto line = [&](std::vector<std::string> row) {
        row.resize(headers.size());
        std::string out;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out += "  ";
            out += row[c];
            if (c + 1 < row.size()) out.append(widths[c] - display_width(row[c]), ' ');
        }
        return out + "\n";
    };
    std::string expected = line(headers);
    std::vector<std::string> rule;
    for (std::size_t w : widths) rule.emplace_back(w, '-');
    expected += line(rule);
    for (const auto& row : rows) expected += line(row);
    EXPECT_EQ(table, expected);
}
