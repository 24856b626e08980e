#include "report/layout_cursor.h"

#include <utility>

namespace tovarin {

LayoutCursor::LayoutCursor() : pages_(1) {}

void LayoutCursor::put(const char* font, double size, double x_cm, Align align, std::string text) {
    TextRun run;
    run.font = font;
    run.size = size;
    run.x = x_cm;
    run.y = y_cm();
    run.align = align;
    run.text = std::move(text);
    pages_.back().runs.push_back(std::move(run));
}

void LayoutCursor::fall(LayoutUnits step) { y_ -= step; }

void LayoutCursor::page_break() {
    pages_.emplace_back();
    y_ = TOP;
}

void LayoutCursor::end_table_line(LayoutUnits step) {
    fall(step);
    if (y_ < FLOOR) page_break();
}

std::vector<ReportPage> LayoutCursor::finish() {
    if (pages_.size() > 1 && pages_.back().runs.empty()) pages_.pop_back();
    return std::move(pages_);
}

}  // namespace tovarin
