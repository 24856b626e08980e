#include "app/plot/figure_graph.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/plot/plot_figure.h"

namespace tovarin {

namespace {

bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// Squared distance of `p` from the segment a-b.
double distance2_to_segment(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    double t = len2 > 0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + t * d - p;
    return q.x() * q.x() + q.y() * q.y();
}

// One run of finite vertices, [begin, end), thinned onto `out` (Douglas-Peucker): a vertex
// stays when it lies farther than `tolerance` from the stroke that would skip it.
void thin_run(const QVector<QPointF>& line, int begin, int end, double tolerance,
              QVector<QPointF>& out) {
    std::vector<char> keep(static_cast<std::size_t>(end - begin), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<int, int>> spans{{begin, end - 1}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        double worst = -1;
        int at = -1;
        for (int k = a + 1; k < b; ++k) {
            const double d = distance2_to_segment(line[k], line[a], line[b]);
            if (d > worst) {
                worst = d;
                at = k;
            }
        }
        if (at < 0 || worst <= tolerance * tolerance) continue;
        keep[static_cast<std::size_t>(at - begin)] = 1;
        spans.push_back({a, at});
        spans.push_back({at, b});
    }
    for (int k = begin; k < end; ++k)
        if (keep[static_cast<std::size_t>(k - begin)]) out.push_back(line[k]);
}

}  // namespace

QVector<QPointF> thin_polyline(const QVector<QPointF>& line, double tolerance) {
    if (!(tolerance > 0)) return line;
    QVector<QPointF> out;
    out.reserve(line.size());
    int i = 0;
    const int n = line.size();
    while (i < n) {
        if (!finite(line[i])) {
            out.push_back(line[i++]);
            continue;
        }
        int end = i;
        while (end < n && finite(line[end])) ++end;
        thin_run(line, i, end, tolerance, out);
        i = end;
    }
    return out;
}

void FigureGraph::draw(QCPPainter* painter) {
    QCPGraph::draw(painter);
    if (auto* figure = qobject_cast<PlotFigure*>(parentPlot())) figure->graph_drawn();
}

double FigureGraph::tolerance_on(const QCPPainter* painter) const {
    // the painter may scale the figure's layout units to a saved image's pixels
    const double scale =
        std::max(std::fabs(painter->transform().m11()), std::fabs(painter->transform().m22()));
    return scale > 0 ? thinning_ / scale : thinning_;
}

void FigureGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    if (thinning_ <= 0) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    QCPGraph::drawLinePlot(painter, thin_polyline(lines, tolerance_on(painter)));
}

void FigureGraph::drawFill(QCPPainter* painter, QVector<QPointF>* lines) const {
    const QCPGraph* other = channelFillGraph();
    if (thinning_ <= 0 || !other || !lines || brush().style() == Qt::NoBrush) {
        QCPGraph::drawFill(painter, lines);
        return;
    }
    // the band's two edges over the same doses, each drawn thinned, closed into one polygon
    QVector<QPointF> upper, lower;
    for (const QPointF& p : *lines)
        if (finite(p)) upper.push_back(p);
    for (auto it = other->data()->constBegin(); it != other->data()->constEnd(); ++it) {
        const QPointF p = other->coordsToPixels(it->key, it->value);
        if (finite(p)) lower.push_back(p);
    }
    if (upper.size() < 2 || lower.size() < 2) return;
    const double tolerance = tolerance_on(painter);
    QVector<QPointF> polygon = thin_polyline(upper, tolerance);
    const QVector<QPointF> back = thin_polyline(lower, tolerance);
    for (auto it = back.crbegin(); it != back.crend(); ++it) polygon.push_back(*it);
    // under hundreds of translucent bands no edge is seen on its own: the fill is not smoothed
    painter->setAntialiasing(false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush());
    painter->drawPolygon(polygon.constData(), polygon.size());
}

}  // namespace tovarin
