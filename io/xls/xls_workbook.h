#pragma once
// The workbook globals of a BIFF5/BIFF8 stream: what the worksheets' cells need to be read
// (the shared strings, which formats show dates, the date system, the code page of 8-bit text)
// and the list of sheets.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tovarin {

struct XlsSheet {
    std::string name;
    std::uint32_t offset = 0;  // of the sheet's BOF record in the stream
};

// The shared string table, held as one text with the end of each string.
class SharedStrings {
  public:
    void add(std::string_view s);
    std::size_t size() const { return ends_.size(); }
    std::size_t text_bytes() const { return text_.size(); }
    std::string_view operator[](std::size_t i) const;

  private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

struct XlsWorkbook {
    bool biff8 = true;  // false: BIFF5 or BIFF7 (Excel 5.0 to 95)
    std::uint16_t code_page;
    bool date1904 = false;
    std::vector<std::uint16_t> xf_format;          // number format of each XF
    std::map<std::uint16_t, std::string> formats;  // custom format codes by index
    std::vector<XlsSheet> worksheets;              // in the workbook's order
    SharedStrings shared;

    // True when cells with extended format `xf` show a date or a time.
    bool is_date(std::uint16_t xf) const;
};

// Reads the globals substream at the start of `stream`. Throws ReadError with the reason
// when it is not a BIFF5/BIFF8 workbook, is encrypted or is damaged.
XlsWorkbook read_xls_globals(std::string_view stream);

}  // namespace tovarin
