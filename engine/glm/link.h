#pragma once
// The link between the linear predictor eta = b0 + b1 log10(dose) and mortality: probit
// (normal), logit (logistic) and complementary log-log (Gompertz). One value of this type
// answers everything that depends on the link, from the link's descriptor in link_kernels.h:
// names, distribution function, its upper tail, density and its derivative, quantile, start
// values, and the scale of the plots' link axis.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovarin {

// In the order of link_kernels::Kernels.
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

    double cdf(double eta) const;            // mortality F at eta
    double upper(double eta) const;          // 1 - F, without cancellation
    double density(double eta) const;        // f = d F / d eta
    double density_slope(double eta) const;  // d f / d eta
    double quantile(double p) const;         // eta at mortality p; -inf at 0, inf at 1, NaN outside

    // Start value of eta at an observed proportion 0 < p < 1.
    double start(double p) const;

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
