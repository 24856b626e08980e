#include "app/plot3d/plot3d_canvas.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/plot/plot_styles.h"
#include "app/plot/plot_ticks.h"

namespace tovarin {

namespace {

QFont font_pt(double points) { return figure_font(points); }

QPen pen_pt(const QColor& c, double points) {
    QPen p(c, points * PX_PER_PT);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

Vec3 with(Vec3 v, int k, double value) {
    (k == 0 ? v.x : k == 1 ? v.y : v.z) = value;
    return v;
}

QPointF unit_dir(const QPointF& d) {
    const double len = std::hypot(d.x(), d.y());
    if (len < 1e-9) return QPointF(0, 1);
    return d / len;
}

// Screen placement of the box: projection, centre and pixels per box unit.
struct Frame {
    Projection3D proj;
    QPointF centre;
    double scale;
    QPointF at(const Vec3& unit) const {
        const auto [sx, sy] = proj.screen(unit);
        return {centre.x() + scale * sx, centre.y() - scale * sy};
    }
};

struct AxisTicks {
    std::vector<double> units;  // 0..1 along the axis
    std::vector<QString> labels;
};

AxisTicks make_ticks(const Axis3D& axis, const std::vector<double>* fixed) {
    AxisTicks out;
    std::vector<double> values;
    std::vector<QString> labels;
    if (fixed) {
        values = *fixed;
        for (double v : values) labels.push_back(linear_tick_text(v, 1.0));
    } else if (axis.log) {
        values = log_major_ticks(axis.lo, axis.hi);
        for (double v : values) labels.push_back(log_tick_text(v));
    } else {
        const double step = nice_step(axis.lo, axis.hi, 6);
        values = nice_ticks(axis.lo, axis.hi, 6);
        for (double v : values) labels.push_back(linear_tick_text(v, step));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double u = axis.unit(values[i]);
        if (!(u >= -1e-9 && u <= 1 + 1e-9)) continue;
        out.units.push_back(std::clamp(u, 0.0, 1.0));
        out.labels.push_back(labels[i]);
    }
    return out;
}

// Text of `size` with its centre at `c`.
QRectF centred(const QPointF& c, const QSizeF& size) {
    return QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height());
}

// The three panes behind the box, with grid lines at the ticks.
// Where the figure is drawn: a painter, or none when the parts are only measured; the device
// whose fonts are measured; the rectangle that grows to hold what is drawn.
struct Canvas {
    QPainter* p;
    QPaintDevice* device;
    QRectF* bounds;
    void hold(const QRectF& r) const {
        if (bounds) *bounds = bounds->isNull() ? r : bounds->united(r);
    }
};

void paint_back_panes(const Canvas& c, const Frame& f, const std::array<int, 3>& back,
                      const std::array<AxisTicks, 3>& ticks) {
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        Vec3 base = with(Vec3{}, k, back[k]);
        QPolygonF pane;
        for (auto [ua, ub] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            pane << f.at(with(with(base, a, ua), b, ub));
        const double edge = 0.4 * PX_PER_PT;
        c.hold(pane.boundingRect().adjusted(-edge, -edge, edge, edge));
        if (!c.p) continue;
        c.p->setPen(pen_pt(QColor(0xc8, 0xc8, 0xc8), 0.8));
        c.p->setBrush(QColor(0xf2, 0xf2, 0xf2));
        c.p->drawPolygon(pane);
    }
    if (!c.p) return;
    QPainter& p = *c.p;

    // grid lines
    p.setPen(pen_pt(QColor(0xdc, 0xdc, 0xdc), 0.8));
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < 3; ++k) {
        for (double u : ticks[k].units) {
            for (int j = 0; j < 3; ++j) {
                if (j == k) continue;
                const int other = 3 - j - k;
                Vec3 base = with(with(Vec3{}, k, u), j, back[j]);
                p.drawLine(f.at(with(base, other, 0)), f.at(with(base, other, 1)));
            }
        }
    }
}

// Where each axis edge starts: dose and mortality along the front of the floor, the probit
// axis on the vertical edge farthest left on screen.
std::array<Vec3, 3> axis_edges(const Frame& f, const std::array<int, 3>& back,
                               const std::array<int, 3>& front) {
    std::array<Vec3, 3> edge_base;
    edge_base[0] = Vec3{0, static_cast<double>(front[1]), static_cast<double>(back[2])};
    edge_base[1] = Vec3{static_cast<double>(front[0]), 0, static_cast<double>(back[2])};
    double best_x = 1e300;
    for (int ux = 0; ux <= 1; ++ux) {
        for (int uy = 0; uy <= 1; ++uy) {
            const Vec3 v{double(ux), double(uy), 0};
            const double sx = f.at(v).x();
            if (sx < best_x - 1e-9) {
                best_x = sx;
                edge_base[2] = v;
            }
        }
    }
    return edge_base;
}

// The three axis edges, with ticks, tick labels and titles.
void paint_axes(const Canvas& c, const Frame& f, const std::array<Vec3, 3>& edge_base,
                const std::array<AxisTicks, 3>& ticks, const std::array<QString, 3>& titles) {
    const Vec3 mid{0.5, 0.5, 0.5};
    const QFont tick_font = font_pt(9);
    const QFont title_font = font_pt(10);
    const QFontMetricsF tick_fm(tick_font, c.device);
    const QFontMetricsF title_fm(title_font, c.device);
    QPainter* p = c.p;
    const double tick_len = 4.0 * PX_PER_PT, gap = 2.5 * PX_PER_PT;
    // probit first: where two axes meet in a corner, the probit label wins
    std::vector<QRectF> taken;
    for (int k : {2, 0, 1}) {
        const Vec3 e0 = with(edge_base[k], k, 0), e1 = with(edge_base[k], k, 1);
        if (p) {
            p->setPen(pen_pt(QColor(0x33, 0x33, 0x33), 0.9));
            p->drawLine(f.at(e0), f.at(e1));
        }
        const QPointF out = unit_dir(f.at(with(edge_base[k], k, 0.5)) - f.at(with(mid, k, 0.5)));

        double extent = 0;
        if (p) p->setFont(tick_font);
        for (std::size_t i = 0; i < ticks[k].units.size(); ++i) {
            const QPointF at = f.at(with(edge_base[k], k, ticks[k].units[i]));
            c.hold(QRectF(at, at + out * tick_len).normalized());
            if (p) {
                p->setPen(pen_pt(QColor(0x33, 0x33, 0x33), 0.8));
                p->drawLine(at, at + out * tick_len);
            }
            const QSizeF ts = tick_fm.size(Qt::TextSingleLine, ticks[k].labels[i]);
            const double reach = std::fabs(out.x()) * ts.width() + std::fabs(out.y()) * ts.height();
            extent = std::max(extent, reach);
            const QRectF where = centred(at + out * (tick_len + gap + reach / 2), ts);
            const bool clash = std::any_of(taken.begin(), taken.end(),
                                           [&](const QRectF& r) { return r.intersects(where); });
            if (clash) continue;
            taken.push_back(where);
            c.hold(where);
            if (!p) continue;
            p->setPen(QColor(0x11, 0x11, 0x11));
            p->drawText(where, Qt::AlignCenter, ticks[k].labels[i]);
        }

        const QPointF along = f.at(e1) - f.at(e0);
        double angle = std::atan2(along.y(), along.x()) * 180.0 / std::numbers::pi;
        if (angle >= 90.0) angle -= 180.0;
        if (angle < -90.0) angle += 180.0;
        const QSizeF ts = title_fm.size(Qt::TextSingleLine, titles[k]);
        const double rad = angle * std::numbers::pi / 180.0;
        // how far the rotated title reaches along `out`
        const double across = std::fabs(-std::sin(rad) * out.x() + std::cos(rad) * out.y());
        const QPointF centre = f.at(with(edge_base[k], k, 0.5)) +
                               out * (tick_len + 2 * gap + extent + across * ts.height() / 2 + gap);
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(angle);
        // the title's ink: its advance and the font's ascent and descent
        c.hold(turn.mapRect(
            centred(QPointF(0, 0), QSizeF(ts.width(), title_fm.ascent() + title_fm.descent()))));
        if (!p) continue;
        p->save();
        p->setTransform(turn, true);
        p->setFont(title_font);
        p->setPen(QColor(0, 0, 0));
        p->drawText(centred(QPointF(0, 0), ts), Qt::AlignCenter, titles[k]);
        p->restore();
    }
}

// The curves, clipped to the box.
void paint_curves(QPainter& p, const Frame& f, const Scene3D& scene) {
    const std::array<const Axis3D*, 3> axis{&scene.dose, &scene.mortality, &scene.probit};
    for (const SceneCurve& c : scene.curves) {
        QPainterPath path;
        bool open = false;
        QPointF last_end;
        const std::size_t n = c.points.dose.size();
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const Vec3 a{axis[0]->unit(c.points.dose[i]), axis[1]->unit(c.points.mortality[i]),
                         axis[2]->unit(c.points.probit[i])};
            const Vec3 b{axis[0]->unit(c.points.dose[i + 1]),
                         axis[1]->unit(c.points.mortality[i + 1]),
                         axis[2]->unit(c.points.probit[i + 1])};
            const auto seg = clip_to_unit_box(a, b);
            if (!seg) {
                open = false;
                continue;
            }
            const QPointF s0 = f.at(seg->first), s1 = f.at(seg->second);
            if (!open || std::hypot(s0.x() - last_end.x(), s0.y() - last_end.y()) > 1e-6)
                path.moveTo(s0);
            path.lineTo(s1);
            last_end = s1;
            open = true;
        }
        p.setPen(pen_pt(c.color, CURVE_WIDTH_PT));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// The legend in the upper left corner of the axes.
void paint_legend(QPainter& p, const QRectF& axes, const std::vector<SceneCurve>& curves) {
    if (curves.empty()) return;
    const QFont legend_font = font_pt(10);
    const QFontMetricsF fm(legend_font, p.device());
    const double pad = 0.5 * 10 * PX_PER_PT, sample = 2.0 * 10 * PX_PER_PT;
    const double row_h = fm.height() * 1.25;
    double text_w = 0;
    for (const SceneCurve& c : curves) text_w = std::max(text_w, fm.horizontalAdvance(c.label));
    const QRectF box(axes.left() + pad, axes.top() + pad, pad * 3 + sample + text_w,
                     pad * 1.2 + row_h * curves.size());
    p.setPen(pen_pt(QColor(0xcc, 0xcc, 0xcc), 0.8));
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRoundedRect(box, 3, 3);
    p.setFont(legend_font);
    double y = box.top() + pad * 0.6;
    for (const SceneCurve& c : curves) {
        const double cy = y + row_h / 2;
        p.setPen(pen_pt(c.color, CURVE_WIDTH_PT));
        p.drawLine(QPointF(box.left() + pad, cy), QPointF(box.left() + pad + sample, cy));
        p.setPen(QColor(0, 0, 0));
        p.drawText(QRectF(box.left() + 2 * pad + sample, y, text_w + pad, row_h),
                   Qt::AlignLeft | Qt::AlignVCenter, c.label);
        y += row_h;
    }
}

}  // namespace

Plot3DCanvas::Plot3DCanvas(Scene3D scene, double width_in, double height_in, QWidget* parent)
    : QWidget(parent), scene_(std::move(scene)), width_in_(width_in), height_in_(height_in) {
    setObjectName(QStringLiteral("plot3d_canvas"));
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
    setCursor(Qt::OpenHandCursor);
}

void Plot3DCanvas::set_size_inches(double width_in, double height_in) {
    width_in_ = width_in;
    height_in_ = height_in;
}

void Plot3DCanvas::set_view(ViewAngles v) {
    v.elev = std::clamp(v.elev, -90.0, 90.0);
    v.azim = std::remainder(v.azim, 360.0);
    view_ = v;
    update();
}

void Plot3DCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint_figure(p, QSizeF(size()));
}

void Plot3DCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    last_ = e->pos();
    setCursor(Qt::ClosedHandCursor);
}

void Plot3DCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    const QPoint d = e->pos() - last_;
    last_ = e->pos();
    // half a degree per pixel: dragging sideways turns the box about its vertical axis
    set_view({view_.elev + 0.5 * d.y(), view_.azim - 0.5 * d.x()});
}

void Plot3DCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
}

void Plot3DCanvas::paint_figure(QPainter& p, const QSizeF& size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);

    const FigureMargins3D& m = PLOT3D_MARGINS;
    const QRectF axes(size.width() * m.left, size.height() * (1.0 - m.top),
                      size.width() * (m.right - m.left), size.height() * (m.top - m.bottom));
    const Projection3D proj(view_);
    // one scale for every view, so that turning the box does not zoom it
    const double scale = 1.12 * std::min(axes.width(), axes.height()) / (2.0 * proj.radius());
    Frame f{proj, axes.center() + QPointF(0, 0.02 * axes.height()), scale};
    const std::array<int, 3> back = proj.back_panes();
    const std::array<int, 3> front{1 - back[0], 1 - back[1], 1 - back[2]};

    const std::array<AxisTicks, 3> ticks{make_ticks(scene_.dose, nullptr),
                                         make_ticks(scene_.mortality, nullptr),
                                         make_ticks(scene_.probit, &scene_.probit_ticks)};
    const std::array<QString, 3> titles{scene_.dose_label, scene_.mortality_label,
                                        scene_.probit_label};
    // a view whose box, ticks or titles would reach the figure's edges is drawn smaller, and
    // moved, until all of it stands inside
    const QRectF room = QRectF(QPointF(0, 0), size).adjusted(2, 2, -2, -2);
    for (int attempt = 0; attempt < 24; ++attempt) {
        QRectF drawn;
        const Canvas measure{nullptr, p.device(), &drawn};
        paint_back_panes(measure, f, back, ticks);
        paint_axes(measure, f, axis_edges(f, back, front), ticks, titles);
        if (room.contains(drawn) || drawn.isEmpty()) break;
        // move the drawing towards the room's centre when it fits the room's size
        if (drawn.width() <= room.width() && drawn.height() <= room.height()) {
            const double dx =
                std::clamp(0.0, room.left() - drawn.left(), room.right() - drawn.right());
            const double dy =
                std::clamp(0.0, room.top() - drawn.top(), room.bottom() - drawn.bottom());
            f.centre += QPointF(dx, dy);
            continue;
        }
        f.scale *= 0.92;
    }
    const Canvas canvas{&p, p.device(), nullptr};
    paint_back_panes(canvas, f, back, ticks);
    paint_axes(canvas, f, axis_edges(f, back, front), ticks, titles);
    paint_curves(p, f, scene_);
    paint_legend(p, axes, scene_.curves);
    p.restore();
}

}  // namespace tovarin
