// The joint models' covariance in the JSON document: the blocks the ratios read, against R's
// whole covariance of the same fits.

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"
#include "tests/engine/fixture_json.h"
#include "tests/scratch_dir.h"

namespace {

using tovarin::test::cli;
using tovarin::testing::load_fixture;

// A fixture's rows as the CSV file the command line reads.
std::string write_rows(const nlohmann::json& f, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out.precision(17);
    out << "treatment,dose,n,dead\n";
    for (std::size_t i = 0; i < f.at("dose").size(); ++i)
        out << f["treatment"][i].get<std::string>() << ',' << f["dose"][i].get<double>() << ','
            << f["n"][i] << ',' << f["dead"][i] << '\n';
    return path.string();
}

// R's covariance of one model, by column names.
class RCovariance {
  public:
    explicit RCovariance(const nlohmann::json& model) : v_(model.at("covariance")) {
        const auto& cols = model.at("columns");
        for (std::size_t i = 0; i < cols.size(); ++i) at_[cols[i].get<std::string>()] = i;
    }
    double operator()(const std::string& a, const std::string& b) const {
        return v_[at_.at(a)][at_.at(b)].get<double>();
    }

  private:
    const nlohmann::json& v_;
    std::map<std::string, std::size_t> at_;
};

void expect_block(const nlohmann::json& block, const nlohmann::json& rows,
                  const nlohmann::json& cols, const RCovariance& r) {
    ASSERT_EQ(block.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(block[i].size(), cols.size());
        for (std::size_t j = 0; j < cols.size(); ++j)
            EXPECT_NEAR(block[i][j].get<double>(), r(rows[i], cols[j]), 1e-5)
                << rows[i] << " x " << cols[j];
    }
}

Eigen::MatrixXd matrix(const nlohmann::json& m) {
    Eigen::MatrixXd out(m.size(), m[0].size());
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = 0; j < m[i].size(); ++j) out(i, j) = m[i][j].get<double>();
    return out;
}

class JointCovariance : public ::testing::TestWithParam<const char*> {};

TEST_P(JointCovariance, BlocksAreRsEntriesAndTheRestFollowsFromThem) {
    const nlohmann::json f = load_fixture(GetParam());
    const ScratchDir dir;
    const std::string csv = write_rows(f, dir.path() / "rows.csv");
    const auto run = cli({"analyze", csv, "--json", "--compare"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    const auto levels = f.at("levels");
    const std::map<std::string, std::size_t> kinds{{"full", 2}, {"parallel", 1}, {"common", 0}};
    for (const auto& [name, columns_per_level] : kinds) {
        SCOPED_TRACE(name);
        const RCovariance r(f.at("models").at(name));
        const auto& cov = doc["comparison"]["models"][name]["covariance"];
        const auto& shared = cov.at("shared");
        EXPECT_EQ(shared.at("columns"), nlohmann::json({"const", "log10dose"}));
        expect_block(shared.at("block"), shared["columns"], shared["columns"], r);

        const auto& blocks = cov.at("levels");
        ASSERT_EQ(blocks.size(), columns_per_level ? levels.size() - 1 : 0u);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto& b = blocks[i];
            const std::string level = levels[i + 1];
            EXPECT_EQ(b.at("level"), level);
            nlohmann::json own = {"tr_" + level};
            if (columns_per_level == 2) own.push_back("tr_" + level + ":log10dose");
            EXPECT_EQ(b.at("columns"), own);
            expect_block(b.at("block"), own, own, r);
            expect_block(b.at("with_shared"), own, shared["columns"], r);
        }
        // two levels' columns meet only through `const` and `log10dose` in the information,
        // so the entries left out are W_a' S^-1 W_b of the blocks written
        if (blocks.size() < 2) continue;
        const Eigen::MatrixXd S = matrix(shared["block"]);
        const Eigen::MatrixXd between = matrix(blocks[0]["with_shared"]) * S.inverse() *
                                        matrix(blocks[1]["with_shared"]).transpose();
        for (std::size_t i = 0; i < columns_per_level; ++i)
            for (std::size_t j = 0; j < columns_per_level; ++j)
                EXPECT_NEAR(between(i, j), r(blocks[0]["columns"][i], blocks[1]["columns"][j]),
                            1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JointCovariance,
                         ::testing::Values("combined_budworm.json", "combined_three.json",
                                           "combined_nine.json"));

}  // namespace
