#pragma once
// Control groups (rows with dose 0): which control rows serve which treatment, their mortality,
// and Abbott's correction of a treatment's counts.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/probit/dose_table.h"

namespace tovarin {

// A row with dose 0 that passes the reading rules (n > 0, 0 <= dead <= n).
struct ControlRow {
    std::optional<std::string> label;  // treatment label; nothing when the cell is missing
    double dead = 0, n = 0;
};

// Rows of `dose`, `n`, `dead` (numeric values in table order) that are control rows, with the
// labels of `treatment` (no column: every row belongs to "Treatment 1").
std::vector<ControlRow> control_rows(const std::vector<double>& dose, const std::vector<double>& n,
                                     const std::vector<double>& dead, const Column* treatment);

// Rows labelled empty or "control" (trimmed, any case) serve every treatment without own rows.
bool is_shared_control_label(const std::optional<std::string>& label);

// What one treatment takes from the controls.
struct ControlGroup {
    std::vector<std::size_t> rows;  // indices into the control rows
    double dead = 0, n = 0;         // sums over those rows
    double mortality() const { return dead / n; }
};

// The control group of every listed treatment that has one: its own rows, else the shared rows.
std::map<std::string, ControlGroup> assign_controls(const std::vector<ControlRow>& rows,
                                                    const std::vector<std::string>& treatments);

// A group's dead after Abbott's correction by the control mortality C (< 1):
// n (p - C) / (1 - C) with p = dead / n, limited to [0, n].
double abbott_dead(double dead, double n, double C);

// Replaces `dead` of the given rows of a cleaned table by Abbott's corrected counts.
void abbott_correct(DoseTable& cleaned, const std::vector<std::size_t>& rows, double C);

}  // namespace tovarin
