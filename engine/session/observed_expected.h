#pragma once
// Observed against expected, per treatment and dose group: what the line predicts for each of
// the treatment's rows beside what was seen, and the Pearson residual that says how far apart
// they are. Read by the window's "Details" view, the JSON document ("groups"), the workbook's
// "Observed" sheet and the report's table under "Report: include observed vs expected".

#include <cstddef>
#include <string>
#include <vector>

#include "engine/probit/probit.h"

namespace tovarin {

// A residual beyond this (in absolute value) is flagged.
inline constexpr double RESIDUAL_FLAG_LIMIT = 2.0;

struct ObservedRow {
    double dose = 0, n = 0, dead = 0;
    double observed = 0;   // dead / n
    double corrected = 0;  // Abbott's (p - C) / (1 - C), limited to [0, 1]; NaN without correction
    double expected = 0;   // P of the fitted model: C + (1 - C) F(line) with natural mortality
    double expected_dead = 0;  // n P
    double residual = 0;       // Pearson: (dead - n P) / sqrt(n P (1 - P))
    bool flagged = false;      // |residual| > RESIDUAL_FLAG_LIMIT
};

// One row per row of the treatment's data (each dose group, each replicate row apart), in the
// order of the table. Empty for a record without rows or fit. The fitted values and Pearson
// residuals are those of R's fitted() and residuals(type = "pearson") for the same glm.
std::vector<ObservedRow> observed_rows(const TreatmentResult& r);

// Whether the rows carry corrected proportions (the treatment's counts were corrected by its
// controls' mortality).
bool has_corrected_column(const TreatmentResult& r);

// The flag's text: "|r| > 2" for a flagged row, else empty.
std::string residual_flag_text(const ObservedRow& row);

// Headings of the rows as every output shows them, the unit-free form: "Dose", "n", "Dead",
// "Observed", "Corrected", "Expected", "Expected dead", "Pearson residual", "Flag" ("Corrected"
// only when `corrected`).
std::vector<std::string> observed_headings(bool corrected);

}  // namespace tovarin
