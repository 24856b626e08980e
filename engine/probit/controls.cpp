#include "engine/probit/controls.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/probit/labels.h"

namespace tovarin {

namespace {

std::string trimmed_lower(const std::string& s) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto b = std::find_if_not(s.begin(), s.end(), blank);
    auto e = std::find_if_not(s.rbegin(), s.rend(), blank).base();
    std::string out = b < e ? std::string(b, e) : std::string();
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::vector<ControlRow> control_rows(const std::vector<double>& dose, const std::vector<double>& n,
                                     const std::vector<double>& dead, const Column* treatment) {
    std::vector<ControlRow> out;
    for (std::size_t r = 0; r < dose.size(); ++r) {
        // NaN fails every comparison, so unreadable cells are no control rows either
        if (!(dose[r] == 0.0 && n[r] > 0 && dead[r] >= 0 && dead[r] <= n[r])) continue;
        ControlRow row;
        row.label = treatment ? label_of(*treatment, r) : std::optional<std::string>("Treatment 1");
        row.dead = dead[r];
        row.n = n[r];
        out.push_back(std::move(row));
    }
    return out;
}

bool is_shared_control_label(const std::optional<std::string>& label) {
    if (!label) return true;
    const std::string t = trimmed_lower(*label);
    return t.empty() || t == "control";
}

std::map<std::string, ControlGroup> assign_controls(const std::vector<ControlRow>& rows,
                                                    const std::vector<std::string>& treatments) {
    std::map<std::string, ControlGroup> own;
    ControlGroup shared;
    auto add = [&](ControlGroup& g, std::size_t i) {
        g.rows.push_back(i);
        g.dead += rows[i].dead;
        g.n += rows[i].n;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].label) add(own[*rows[i].label], i);
        if (is_shared_control_label(rows[i].label)) add(shared, i);
    }
    std::map<std::string, ControlGroup> out;
    for (const auto& t : treatments) {
        if (auto it = own.find(t); it != own.end())
            out.emplace(t, it->second);
        else if (!shared.rows.empty())
            out.emplace(t, shared);
    }
    return out;
}

double abbott_dead(double dead, double n, double C) {
    const double p = (dead / n - C) / (1.0 - C);
    return n * std::clamp(p, 0.0, 1.0);
}

void abbott_correct(DoseTable& cleaned, const std::vector<std::size_t>& rows, double C) {
    const Column& n = *cleaned.column("n");
    Column& dead = *cleaned.column("dead");
    for (std::size_t r : rows) dead.reals[r] = abbott_dead(dead.reals[r], n.reals[r], C);
}

}  // namespace tovarin
