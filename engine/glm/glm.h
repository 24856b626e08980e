#pragma once
// Binomial GLM with frequency weights and dispersion fixed at 1; probit link unless told.

#include <Eigen/Dense>
#include <memory>
#include <string>
#include <vector>

#include "engine/glm/link.h"

namespace tovarin {

namespace glm {
class CovarianceFactor;
struct SparseRows;
struct AlikeRows;
}  // namespace glm

// Text of the failure when the model is handed input that is not a finite number.
inline constexpr const char* GLM_NONFINITE_MESSAGE =
    "The model input contains values that are not finite numbers; dose, n and dead must be "
    "numeric";

struct GlmFit {
    std::vector<std::string> columns;  // design column names, in order
    Eigen::VectorXd coefficients;      // 1. one per design column
    Eigen::MatrixXd covariance;        // 2. (pseudo-)inverse of the expected information;
                                       //    empty when held by covariance_factor
    Eigen::VectorXd std_errors;        // 3. sqrt of the diagonal
    double pearson_chi2 = 0;           // 4.
    double deviance = 0;               // 5.
    double loglik = 0;                 // 6. one-trial form, weighted by n
    double df_resid = 0;               // 7. sum of weights minus rank
    int rank = 0;
    int iterations = 0;
    // Fits of a sparse design hold the covariance as the factor of the information instead of
    // a dense matrix: a few entries cost next to nothing, the whole matrix is formed on demand.
    std::shared_ptr<const glm::CovarianceFactor> covariance_factor;

    // Entry (i, j) of the covariance, however it is held.
    double cov(int i, int j) const;
    // The entries among the given columns, in their order.
    Eigen::MatrixXd covariance_block(const std::vector<int>& columns) const;
    // Number of columns of the factor (0 without one).
    Eigen::Index covariance_factor_size() const;
    // The whole covariance as a dense matrix.
    Eigen::MatrixXd covariance_matrix() const;

    // Index of a design column by name, or -1.
    int index_of(const std::string& name) const;
    // Coefficient of a named column; throws EngineError when absent.
    double coef(const std::string& name) const;
};

// Fits y (proportions) on X (rows = observations, columns named by `columns`) with weights w.
// Throws EngineError on non-finite input, non-convergence or when no maximum likelihood
// estimate exists; the caller adds which treatment or model failed.
GlmFit fit_probit_glm(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                      const std::vector<std::string>& columns, const Eigen::VectorXd& w);
// The same with the given link.
GlmFit fit_binomial_glm(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                        const std::vector<std::string>& columns, const Eigen::VectorXd& w,
                        Link link);
// Both for a design given as the lists of its rows' non-zero entries (never formed densely);
// the covariance is then held by covariance_factor unless the design is rank-deficient.
GlmFit fit_probit_glm(const Eigen::VectorXd& y, const glm::SparseRows& X,
                      const std::vector<std::string>& columns, const Eigen::VectorXd& w);
GlmFit fit_binomial_glm(const Eigen::VectorXd& y, const glm::SparseRows& X,
                        const std::vector<std::string>& columns, const Eigen::VectorXd& w,
                        Link link);
// The fit of the rows that `rows` holds once per kind (a design of few columns), the same as
// of the rows themselves.
GlmFit fit_binomial_glm(const glm::AlikeRows& rows, const std::vector<std::string>& columns,
                        Link link);

}  // namespace tovarin
