#pragma once
// Reading the R reference fixtures under tests/engine/fixtures/ into JSON, vectors and matrices.

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace tovarin::testing {

inline nlohmann::json load_fixture(const std::string& name) {
    const std::string path = std::string(TOVARIN_SOURCE_DIR) + "/tests/engine/fixtures/" + name;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("missing fixture " + path);
    return nlohmann::json::parse(in);
}

inline Eigen::VectorXd vec(const nlohmann::json& j) {
    Eigen::VectorXd v(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) v[i] = j[i].get<double>();
    return v;
}

inline Eigen::MatrixXd mat(const nlohmann::json& j) {
    Eigen::MatrixXd m(j.size(), j[0].size());
    for (std::size_t r = 0; r < j.size(); ++r)
        for (std::size_t c = 0; c < j[r].size(); ++c) m(r, c) = j[r][c].get<double>();
    return m;
}

// Relative agreement, absolute near zero.
inline void expect_rel(double got, double want, double rel, const std::string& what) {
    EXPECT_NEAR(got, want, rel * std::max(1.0, std::abs(want))) << what;
}

}  // namespace tovarin::testing
