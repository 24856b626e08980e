#pragma once
// A graph of the dose-mortality figure that can draw its line and its band edge through fewer
// vertices: those a straight stroke may skip while staying within a set distance, in device
// pixels, of every vertex of the data. Hundreds of 400-point curves and bands are drawn in a
// fraction of the time, their look unchanged.

#include <qcustomplot.h>

#include <QPointF>
#include <QVector>
#include <cstddef>

namespace tovarin {

// The vertices of `line` that a polyline keeps when none of the others lies farther than
// `tolerance` from it; the first and last vertex of every run between NaN points stay, and
// so do the NaN points that separate the runs.
QVector<QPointF> thin_polyline(const QVector<QPointF>& line, double tolerance);

// Up to this many treatments a figure draws every vertex of its curves and bands; beyond it
// they are thinned within THINNED_PX device pixels, which no eye tells apart.
inline constexpr std::size_t FULL_DETAIL_TREATMENTS = 10;
inline constexpr double THINNED_PX = 0.25;

class FigureGraph : public QCPGraph {
    Q_OBJECT
  public:
    using QCPGraph::QCPGraph;
    // 0 (the default) draws every vertex.
    void set_thinning(double device_px) { thinning_ = device_px; }
    double thinning() const { return thinning_; }

  protected:
    // Tells the figure, when it is a PlotFigure, that one more graph is drawn.
    void draw(QCPPainter* painter) override;
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
    // A band filled between this graph and its channel graph, both over the same doses.
    void drawFill(QCPPainter* painter, QVector<QPointF>* lines) const override;

  private:
    double tolerance_on(const QCPPainter* painter) const;
    double thinning_ = 0;
};

}  // namespace tovarin
