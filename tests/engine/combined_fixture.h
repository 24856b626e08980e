#pragma once
// Reading the R reference fixtures of the joint models (tests/engine/fixtures/combined_*.json).

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/glm/glm.h"
#include "engine/probit/dose_table.h"
#include "tests/engine/fixture_json.h"

namespace tovarin::testing {

// A JSON number, or NaN for null; R writes scalars as one-element arrays.
inline double number(const nlohmann::json& v) {
    if (v.is_array()) return number(v.at(0));
    return v.is_null() ? std::numeric_limits<double>::quiet_NaN() : v.get<double>();
}

// The cleaned table as compute_probit_glm hands it on: text treatment (null = missing),
// whole-number n and dead, real dose and log10dose.
inline DoseTable fixture_table(const nlohmann::json& f) {
    std::vector<Cell> tr;
    for (const auto& t : f.at("treatment")) {
        if (t.is_null())
            tr.emplace_back(std::monostate{});
        else
            tr.emplace_back(t.get<std::string>());
    }
    std::vector<double> dose, x;
    std::vector<std::int64_t> n, dead;
    for (const auto& v : f.at("dose")) {
        dose.push_back(v.get<double>());
        x.push_back(std::log10(v.get<double>()));
    }
    for (const auto& v : f.at("n")) n.push_back(v.get<std::int64_t>());
    for (const auto& v : f.at("dead")) dead.push_back(v.get<std::int64_t>());
    DoseTable df;
    df.add_column(Column::mixed("treatment", tr));
    df.add_column(Column::real("dose", dose));
    df.add_column(Column::integer("n", n));
    df.add_column(Column::integer("dead", dead));
    df.add_column(Column::real("log10dose", x));
    return df;
}

// A hand-made fit: named columns, coefficients and covariance only.
inline GlmFit fixture_fit(const nlohmann::json& f) {
    GlmFit fit;
    fit.columns = f.at("columns").get<std::vector<std::string>>();
    const auto p = static_cast<Eigen::Index>(fit.columns.size());
    fit.coefficients.resize(p);
    fit.covariance.resize(p, p);
    for (Eigen::Index i = 0; i < p; ++i) {
        fit.coefficients[i] = number(f.at("coefficients").at(i));
        for (Eigen::Index j = 0; j < p; ++j)
            fit.covariance(i, j) = number(f.at("covariance").at(i).at(j));
    }
    fit.std_errors = fit.covariance.diagonal().cwiseSqrt();
    return fit;
}

}  // namespace tovarin::testing
