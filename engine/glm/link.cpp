/*
 * Turns the compile-time link kernels into run-time lookups, so callers can choose a link by
 * value. A table built once holds each kernel's strings, function pointers and axis data. Every
 * Link accessor indexes it by its kind, so the table order must match LinkKind. Plot-scale
 * conversions go through quantile and cdf, shifted by the link's offset.
 */
#include "engine/glm/link.h"

#include <array>
#include <cmath>

#include "engine/glm/link_kernels.h"

namespace tovarin {

namespace {

// One link's descriptor as values, so that a Link answers without a switch.
struct Descriptor {
    const char* name;
    const char* label;
    const char* distribution;
    double (*cdf)(double);
    double (*upper)(double);
    double (*density)(double);
    double (*density_slope)(double);
    double (*quantile)(double);
    double (*start)(double);
    const char* scale_label;
    double scale_offset;
    std::vector<double> ticks;
    std::pair<double, double> limits;
};

template <class K>
Descriptor describe() {
    // The order must follow Descriptor's fields: the six function pointers share one type, so a
    // swapped pair would still compile.
    return {K::kName,         K::kLabel,
            K::kDistribution, K::cdf,
            K::upper,         K::density,
            K::density_slope, K::quantile,
            K::start,         K::kScaleLabel,
            K::kScaleOffset,  std::vector<double>(std::begin(K::kTicks), std::end(K::kTicks)),
            K::kLimits};
}

template <std::size_t... I>
std::array<Descriptor, sizeof...(I)> describe_all(std::index_sequence<I...>) {
    return {describe<std::tuple_element_t<I, link_kernels::Kernels>>()...};
}

const Descriptor& info(LinkKind k) {
    // Built on the first call and kept until the program ends, so the references handed out by
    // scale_ticks() stay valid; at() throws for a kind outside the table.
    static const auto table = describe_all(std::make_index_sequence<link_kernels::kLinkCount>{});
    return table.at(static_cast<std::size_t>(k));
}

}  // namespace

const char* Link::name() const { return info(kind_).name; }
const char* Link::label() const { return info(kind_).label; }
const char* Link::distribution() const { return info(kind_).distribution; }
const char* Link::scale_label() const { return info(kind_).scale_label; }
const std::vector<double>& Link::scale_ticks() const { return info(kind_).ticks; }
std::pair<double, double> Link::scale_limits() const { return info(kind_).limits; }

double Link::cdf(double eta) const { return info(kind_).cdf(eta); }
double Link::upper(double eta) const { return info(kind_).upper(eta); }
double Link::density(double eta) const { return info(kind_).density(eta); }
double Link::density_slope(double eta) const { return info(kind_).density_slope(eta); }
// Unlike quantile(), p is not checked here: the logit start at p = 0 is log(0), minus infinity.
double Link::start(double p) const { return info(kind_).start(p); }

double Link::quantile(double p) const {
    // The range test comes first, so kernels only see p strictly between 0 and 1.
    if (std::isnan(p) || p < 0.0 || p > 1.0) return link_kernels::kNaN;
    if (p == 0.0) return -link_kernels::kInf;
    if (p == 1.0) return link_kernels::kInf;
    return info(kind_).quantile(p);
}

double Link::scale_value(double p) const { return info(kind_).scale_offset + quantile(p); }

// Inverse of scale_value: for probit, v = 5 gives cdf(0) = 0.5.
double Link::scale_to_probability(double v) const { return cdf(v - info(kind_).scale_offset); }

const std::vector<Link>& Link::all() {
    static const std::vector<Link> links = [] {
        std::vector<Link> out;
        for (std::size_t k = 0; k < link_kernels::kLinkCount; ++k)
            out.emplace_back(static_cast<LinkKind>(k));
        return out;
    }();
    return links;
}

std::optional<Link> Link::from_name(const std::string& name) {
    // The match is exact and case-sensitive: "logit" and "Logit" are found, "LOGIT" is not.
    for (const Link& l : all())
        if (name == l.name() || name == l.label()) return l;
    return std::nullopt;
}

}  // namespace tovarin
