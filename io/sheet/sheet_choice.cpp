#include "io/sheet/sheet_choice.h"

namespace tovarin {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_data_sheet_name(std::string_view name) {
    while (!name.empty() && is_space(name.front())) name.remove_prefix(1);
    while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
    constexpr std::string_view data = "data";
    if (name.size() != data.size()) return false;
    for (std::size_t i = 0; i < data.size(); ++i)
        if (ascii_lower(name[i]) != data[i]) return false;
    return true;
}

std::size_t choose_sheet(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (is_data_sheet_name(names[i])) return i;
    return 0;
}

std::string chosen_sheet_phrase(const std::string& name) {
    if (is_data_sheet_name(name)) return "the worksheet \"" + name + "\"";
    return "the first worksheet (\"" + name + "\")";
}

}  // namespace tovarin
