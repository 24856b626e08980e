#pragma once
// The table the loader hands on for the four columns it reads (treatment, dose, n, dead), each
// cell as given: for the tests that build their rows in code.

#include <utility>
#include <vector>

#include "engine/probit/dose_table.h"

namespace tovarin::testing {

inline DoseTable dose_columns(std::vector<Cell> treatment, std::vector<Cell> dose,
                              std::vector<Cell> n, std::vector<Cell> dead) {
    DoseTable df;
    df.add_column(Column::mixed("treatment", std::move(treatment)));
    df.add_column(Column::mixed("dose", std::move(dose)));
    df.add_column(Column::mixed("n", std::move(n)));
    df.add_column(Column::mixed("dead", std::move(dead)));
    return df;
}

}  // namespace tovarin::testing
