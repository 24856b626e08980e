#pragma once
// The link between the linear predictor eta = b0 + b1 log10(dose) and mortality: probit
// (normal), logit (logistic) and complementary log-log (Gompertz). One value of this type
// answers everything that depends on the link: distribution function, density, quantile,
// start values and working weights of the fit, and the scale of the plots' link axis.
// A new link is one more LinkKind, one kernel in link_kernels.h and one row in link.cpp.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovarin {

enum class LinkKind { Probit, Logit, Cloglog };

class Link {
  public:
    constexpr Link(LinkKind kind = LinkKind::Probit) : kind_(kind) {}  // NOLINT: implicit

    LinkKind kind() const { return kind_; }
    bool operator==(const Link& o) const { return kind_ == o.kind_; }

    // "probit", "logit", "cloglog": the command line's and the JSON document's word.
    const char* name() const;
    // "Probit", "Logit", "Complementary log-log": the window's and the report's word.
    const char* label() const;
    // "Normal", "Logistic", "Gompertz": the summary's "Distribution" column.
    const char* distribution() const;

    double cdf(double eta) const;      // mortality at eta
    double density(double eta) const;  // d cdf / d eta
    double quantile(double p) const;   // eta at mortality p; -inf at 0, inf at 1, NaN outside

    // Start value of eta at an observed proportion 0 < p < 1.
    double start(double p) const;
    // Weight W of one row in the expected information (w f^2 / (F (1 - F))) at eta.
    double working_weight(double w, double eta) const;

    // The link axis of the plots: the value shown for mortality p (probit: 5 + quantile),
    // its ticks, the 3D axis' limits and the axis label.
    double scale_value(double p) const;
    double scale_to_probability(double v) const;
    const std::vector<double>& scale_ticks() const;
    std::pair<double, double> scale_limits() const;
    const char* scale_label() const;

    // Every link, the default (probit) first.
    static const std::vector<Link>& all();
    // The link with this name() or label(), if any.
    static std::optional<Link> from_name(const std::string& name);

  private:
    LinkKind kind_;
};

}  // namespace tovarin
