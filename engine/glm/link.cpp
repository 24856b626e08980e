#include "engine/glm/link.h"

#include <cmath>
#include <limits>

#include "engine/glm/distributions.h"
#include "engine/glm/link_kernels.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct LinkInfo {
    const char* name;
    const char* label;
    const char* distribution;
    const char* scale_label;
    std::vector<double> ticks;
    std::pair<double, double> limits;
};

// Ticks of the link axis lie inside the plots' mortality range 2-98 %.
const LinkInfo& info(LinkKind k) {
    static const LinkInfo probit{"probit", "Probit",        "Normal",
                                 "Probit", {3, 4, 5, 6, 7}, {3.0, 7.0}};
    static const LinkInfo logit{"logit",    "Logit", "Logistic", "Logit", {-3, -2, -1, 0, 1, 2, 3},
                                {-4.0, 4.0}};
    static const LinkInfo cloglog{"cloglog",          "Complementary log-log",
                                  "Gompertz",         "Complementary log-log",
                                  {-3, -2, -1, 0, 1}, {-4.0, 1.5}};
    switch (k) {
        case LinkKind::Logit:
            return logit;
        case LinkKind::Cloglog:
            return cloglog;
        case LinkKind::Probit:
            break;
    }
    return probit;
}

double logistic(double eta) {
    if (std::isnan(eta)) return kNaN;
    return eta <= 0 ? std::exp(eta) / (1.0 + std::exp(eta)) : 1.0 / (1.0 + std::exp(-eta));
}

}  // namespace

const char* Link::name() const { return info(kind_).name; }
const char* Link::label() const { return info(kind_).label; }
const char* Link::distribution() const { return info(kind_).distribution; }
const char* Link::scale_label() const { return info(kind_).scale_label; }
const std::vector<double>& Link::scale_ticks() const { return info(kind_).ticks; }
std::pair<double, double> Link::scale_limits() const { return info(kind_).limits; }

double Link::cdf(double eta) const {
    switch (kind_) {
        case LinkKind::Logit:
            return logistic(eta);
        case LinkKind::Cloglog:
            if (std::isnan(eta)) return kNaN;
            return -std::expm1(-std::exp(eta));
        case LinkKind::Probit:
            break;
    }
    return norm_cdf(eta);
}

double Link::density(double eta) const {
    switch (kind_) {
        case LinkKind::Logit: {
            if (std::isnan(eta)) return kNaN;
            const double t = std::exp(-std::abs(eta));
            return t / ((1.0 + t) * (1.0 + t));
        }
        case LinkKind::Cloglog: {
            if (std::isnan(eta)) return kNaN;
            if (eta == kInf) return 0.0;
            const double u = std::exp(eta);
            return u * std::exp(-u);
        }
        case LinkKind::Probit:
            break;
    }
    return norm_pdf(eta);
}

double Link::quantile(double p) const {
    if (kind_ == LinkKind::Probit) return norm_quantile(p);
    if (std::isnan(p) || p < 0.0 || p > 1.0) return kNaN;
    if (p == 0.0) return -kInf;
    if (p == 1.0) return kInf;
    if (kind_ == LinkKind::Logit) return std::log(p / (1.0 - p));
    return std::log(-std::log1p(-p));
}

double Link::start(double p) const {
    switch (kind_) {
        case LinkKind::Logit:
            return link_kernels::Logit::start(p);
        case LinkKind::Cloglog:
            return link_kernels::Cloglog::start(p);
        case LinkKind::Probit:
            break;
    }
    return link_kernels::Probit::start(p);
}

double Link::working_weight(double w, double eta) const {
    using link_kernels::Information;
    auto weight = [&](auto kernel) {
        const auto v = kernel.at(eta);
        return kernel.working(0.5, w, eta, v, Information::Expected).W;
    };
    switch (kind_) {
        case LinkKind::Logit:
            return weight(link_kernels::Logit{});
        case LinkKind::Cloglog:
            return weight(link_kernels::Cloglog{});
        case LinkKind::Probit:
            break;
    }
    return weight(link_kernels::Probit{});
}

double Link::scale_value(double p) const {
    const double q = quantile(p);
    return kind_ == LinkKind::Probit ? 5.0 + q : q;
}

double Link::scale_to_probability(double v) const {
    return cdf(kind_ == LinkKind::Probit ? v - 5.0 : v);
}

const std::vector<Link>& Link::all() {
    static const std::vector<Link> links{LinkKind::Probit, LinkKind::Logit, LinkKind::Cloglog};
    return links;
}

std::optional<Link> Link::from_name(const std::string& name) {
    for (const Link& l : all())
        if (name == l.name() || name == l.label()) return l;
    return std::nullopt;
}

}  // namespace tovarin
