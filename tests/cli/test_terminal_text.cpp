// Labels that would act on the terminal: in the text tables every control character is shown
// as "\xNN", and the columns stay aligned by what is shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/text_table.h"
#include "platform/worker_threads.h"

using namespace tovarin;
using namespace std::string_literals;

TEST(TerminalText, ControlCharactersAreShownAsHex) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Malathion 5% EC", "Malathion 5% EC"},
        {"\u00b1 \u03c7\u00b2 \u00a0 \u00e9 \u5bf9", "\u00b1 \u03c7\u00b2 \u00a0 \u00e9 \u5bf9"},
        {"\x1b[2J", "\\x1B[2J"},
        {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
        {"nul\0end"s, "nul\\x00end"},
        {"\x07\x08\x1f", "\\x07\\x08\\x1F"},
        {"del\x7f", "del\\x7F"},
        {"\xc2\x80 \xc2\x9b"
         "2J \xc2\x9f",
         "\\x80 \\x9B2J \\x9F"},   // C1, as code points
        {"cut \xc2", "cut \xc2"},  // an incomplete sequence is no control
        {"\\x1B as typed", "\\x1B as typed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(terminal_text(c.text), c.shown);
    }
}

// The table of rows that hold controls is the table of their shown forms, on any number of
// threads (the shown cells are kept by block), headers included.
TEST(TerminalText, TablesShowControlsAndStayAligned) {
    const std::vector<std::string> headers = {"Treatment\x1b[31m", "LC50"};
    std::vector<std::vector<std::string>> rows, shown_rows;
    for (int i = 0; i < 300; ++i) {
        std::string label = "T" + std::to_string(i);
        if (i % 41 == 0) label += "\x1b[2J\n";
        if (i % 67 == 3)
            label +=
                "\xc2\x9b"
                "1A";
        std::string lc = i % 53 == 1 ? "\r" + std::to_string(i) : std::to_string(i * 3);
        rows.push_back({label, lc});
        shown_rows.push_back({terminal_text(label), terminal_text(lc)});
    }
    std::vector<std::string> shown_headers;
    for (const auto& h : headers) shown_headers.push_back(terminal_text(h));
    for (const std::size_t threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        set_worker_threads(threads);
        const std::string table = render_text_table(headers, rows);
        set_worker_threads(1);
        EXPECT_EQ(table, render_text_table(shown_headers, shown_rows));
        EXPECT_EQ(table.find_first_of("\x1b\r\t"), std::string::npos);
        EXPECT_EQ(table.find("\xc2\x9b"), std::string::npos);
        EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 302);
    }
    EXPECT_EQ(render_text_table({"a", "b"}, {{"x\ny", "1"}, {"z", "2"}}),
              "a       b\n------  -\nx\\x0Ay  1\nz       2\n");
}
