#pragma once
// Geometry of the 3D view: data mapped into a box of fixed proportions, an orthographic
// projection from an elevation and azimuth, and the clipping of lines to the box.

#include <array>
#include <optional>
#include <utility>

namespace tovarin {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// One data axis of the box: its limits and whether it is drawn in log10.
struct Axis3D {
    double lo = 0, hi = 1;
    bool log = false;
    // Position of `v` along the axis, 0 at `lo` and 1 at `hi` (NaN when it cannot be placed).
    double unit(double v) const;
};

// Box proportions dose : mortality : probit.
inline constexpr std::array<double, 3> BOX_ASPECT{1.3, 1.0, 0.9};

struct ViewAngles {
    double elev = 30.0;   // degrees above the dose-mortality plane
    double azim = -60.0;  // degrees about the probit axis
};

class Projection3D {
  public:
    explicit Projection3D(ViewAngles view, std::array<double, 3> aspect = BOX_ASPECT);

    // Box point of unit coordinates (each 0..1): centred, scaled by the proportions.
    Vec3 box(const Vec3& unit) const;
    // Screen position (right, up) in box units, and depth towards the viewer.
    std::pair<double, double> screen(const Vec3& unit) const;
    double depth(const Vec3& unit) const;
    // Unit direction from the box towards the viewer.
    const Vec3& eye() const { return eye_; }
    // Half of the box diagonal: no view shows the box wider than twice this.
    double radius() const;
    // For each axis, the unit coordinate (0 or 1) of the pane farther from the viewer.
    std::array<int, 3> back_panes() const;

  private:
    std::array<double, 3> aspect_;
    Vec3 eye_, right_, up_;
};

// The part of the segment a-b (unit coordinates) inside the unit box, or nothing.
std::optional<std::pair<Vec3, Vec3>> clip_to_unit_box(const Vec3& a, const Vec3& b);

}  // namespace tovarin
