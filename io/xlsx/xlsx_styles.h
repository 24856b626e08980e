#pragma once
// The part of an .xlsx style sheet that the reader needs: which cell formats show numbers
// as dates or times.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovarin {

class XlsxStyles {
  public:
    // Parses the style sheet part `part` (normally xl/styles.xml). Throws ReadError on
    // malformed XML.
    static XlsxStyles parse(const std::string& part, std::string_view xml);
    // True when the cell format with index `xf` (a cell's s attribute) is a date format.
    bool is_date(std::size_t xf) const { return xf < date_xf_.size() && date_xf_[xf]; }

  private:
    std::vector<bool> date_xf_;
};

}  // namespace tovarin
