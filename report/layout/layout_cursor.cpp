#include "report/layout/layout_cursor.h"

#include <utility>

namespace tovarin {

LayoutCursor::LayoutCursor(std::function<void(ReportPage&&)> emit)
    : emit_(std::move(emit)), pages_(1) {}

void LayoutCursor::put(const char* font, double size, double x_cm, Align align, std::string text) {
    TextRun run;
    run.font = font;
    run.size = size;
    run.x = x_cm;
    run.y = y_cm();
    run.align = align;
    run.text = filter_ ? filter_(text) : std::move(text);
    pages_.back().runs.push_back(std::move(run));
}

void LayoutCursor::put_on_last_page(const char* font, double size, double x_cm, double y_cm,
                                    Align align, std::string text) {
    TextRun run;
    run.font = font;
    run.size = size;
    run.x = x_cm;
    run.y = y_cm;
    run.align = align;
    run.text = std::move(text);
    ReportPage* page = &pages_.back();
    if (page->runs.empty()) {
        if (held_)
            page = &*held_;
        else if (pages_.size() > 1)
            page = &pages_[pages_.size() - 2];
    }
    page->runs.push_back(std::move(run));
}

void LayoutCursor::draw(FigurePath path) { pages_.back().paths.push_back(std::move(path)); }

void LayoutCursor::put_at(TextRun run) {
    if (filter_) run.text = filter_(run.text);
    pages_.back().runs.push_back(std::move(run));
}

void LayoutCursor::fall(LayoutUnits step) {
    y_ -= step;
    line_start_ = pages_.back().runs.size();
}

void LayoutCursor::page_break() {
    if (emit_) {
        // one page is held back, so that the last line of the document can still reach it
        if (held_) {
            emit_(std::move(*held_));
            ++emitted_;
        }
        held_ = std::move(pages_.back());
        pages_.back() = ReportPage{};
    } else {
        pages_.emplace_back();
    }
    y_ = TOP;
    line_start_ = 0;
}

void LayoutCursor::end_table_line(LayoutUnits step) {
    std::vector<TextRun>& runs = pages_.back().runs;
    for (std::size_t i = line_start_; i < runs.size(); ++i) runs[i].table_line = true;
    fall(step);
    if (y_ < FLOOR) {
        page_break();
        pages_.back().continued = true;
    }
}

std::vector<ReportPage> LayoutCursor::finish() {
    if (held_) {
        pages_.insert(pages_.begin(), std::move(*held_));
        held_.reset();
    }
    if (pages_.size() + emitted_ > 1 && pages_.back().runs.empty()) pages_.pop_back();
    if (emit_) {
        for (ReportPage& page : pages_) emit_(std::move(page));
        pages_.clear();
    }
    return std::move(pages_);
}

}  // namespace tovarin
