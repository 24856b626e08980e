#include "app/plot3d/plot3d_view.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace tovarin {

namespace {

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double get(const Vec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

}  // namespace

double Axis3D::unit(double v) const {
    if (log) {
        if (!(v > 0) || !(lo > 0) || !(hi > 0)) return std::numeric_limits<double>::quiet_NaN();
        const double a = std::log10(lo), b = std::log10(hi);
        return b == a ? 0.5 : (std::log10(v) - a) / (b - a);
    }
    return hi == lo ? 0.5 : (v - lo) / (hi - lo);
}

Projection3D::Projection3D(ViewAngles view, std::array<double, 3> aspect) : aspect_(aspect) {
    const double e = view.elev * std::numbers::pi / 180.0;
    const double a = view.azim * std::numbers::pi / 180.0;
    eye_ = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
    right_ = {-std::sin(a), std::cos(a), 0.0};
    up_ = {-std::sin(e) * std::cos(a), -std::sin(e) * std::sin(a), std::cos(e)};
}

Vec3 Projection3D::box(const Vec3& unit) const {
    return {(unit.x - 0.5) * aspect_[0], (unit.y - 0.5) * aspect_[1], (unit.z - 0.5) * aspect_[2]};
}

std::pair<double, double> Projection3D::screen(const Vec3& unit) const {
    const Vec3 p = box(unit);
    return {dot(p, right_), dot(p, up_)};
}

double Projection3D::depth(const Vec3& unit) const { return dot(box(unit), eye_); }

double Projection3D::radius() const {
    return 0.5 *
           std::sqrt(aspect_[0] * aspect_[0] + aspect_[1] * aspect_[1] + aspect_[2] * aspect_[2]);
}

std::array<int, 3> Projection3D::back_panes() const {
    // the viewer sits on the side the eye vector points to; the far pane is the other one
    return {eye_.x > 0 ? 0 : 1, eye_.y > 0 ? 0 : 1, eye_.z > 0 ? 0 : 1};
}

std::optional<std::pair<Vec3, Vec3>> clip_to_unit_box(const Vec3& a, const Vec3& b) {
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double p0 = get(a, k), d = get(b, k) - p0;
        if (!std::isfinite(p0) || !std::isfinite(d)) return std::nullopt;
        if (d == 0) {
            if (p0 < 0 || p0 > 1) return std::nullopt;
            continue;
        }
        double lo = (0.0 - p0) / d, hi = (1.0 - p0) / d;
        if (lo > hi) std::swap(lo, hi);
        t0 = std::max(t0, lo);
        t1 = std::min(t1, hi);
        if (t0 > t1) return std::nullopt;
    }
    auto at = [&](double t) {
        return Vec3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    };
    return std::make_pair(at(t0), at(t1));
}

}  // namespace tovarin
