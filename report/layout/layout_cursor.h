#pragma once
// Running baseline of the report: places text runs on the current page and breaks pages.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/layout/report_layout.h"

namespace tovarin {

// Distances in thousandths of a centimetre, so that a baseline built from many steps stays
// exact and the page check compares whole numbers.
using LayoutUnits = std::int64_t;

constexpr LayoutUnits to_units(double cm) { return static_cast<LayoutUnits>(cm * 1000.0 + 0.5); }

inline constexpr const char* FONT_REGULAR = "Helvetica";
inline constexpr const char* FONT_BOLD = "Helvetica-Bold";

class LayoutCursor {
  public:
    static constexpr LayoutUnits TOP = to_units(27.7);
    static constexpr LayoutUnits FLOOR = to_units(3.0);

    // With `emit`, each page is handed over as soon as it is complete and none is kept.
    explicit LayoutCursor(std::function<void(ReportPage&&)> emit = {});

    // Draws one run at the current baseline; the baseline does not move.
    void put(const char* font, double size, double x_cm, Align align, std::string text);
    // Draws one run on the last page that has content (the current one, or the one before it
    // when nothing has been drawn since the last page break), at the given baseline.
    void put_on_last_page(const char* font, double size, double x_cm, double y_cm, Align align,
                          std::string text);
    // A figure's line or area, and a text at its own place, on the current page.
    void draw(FigurePath path);
    void put_at(TextRun run);
    // Lowers the baseline by `step`.
    void fall(LayoutUnits step);
    // A new page with the baseline back at the top.
    void page_break();
    // End of one table line: lower the baseline, then break the page when below the floor.
    void end_table_line(LayoutUnits step);

    // Every text put from now on passes through `filter` (none: as given); the lethal-time
    // report words its tables so.
    void set_text_filter(std::function<std::string(const std::string&)> filter) {
        filter_ = std::move(filter);
    }

    double y_cm() const { return static_cast<double>(y_) / 1000.0; }
    // The pages so far (none when they were emitted); a trailing page that received nothing
    // is dropped.
    std::vector<ReportPage> finish();

  private:
    std::function<void(ReportPage&&)> emit_;
    std::function<std::string(const std::string&)> filter_;
    std::size_t emitted_ = 0;
    std::vector<ReportPage> pages_;
    std::size_t line_start_ = 0;      // the first run of the current line on the current page
    std::optional<ReportPage> held_;  // with `emit`: the page before the current one
    LayoutUnits y_ = TOP;
};

}  // namespace tovarin
