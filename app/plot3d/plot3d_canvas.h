#pragma once
// The figure of the 3D window: one box of axes (dose, mortality, probit) with its panes,
// grid, ticks and labels, the treatments' probit curves and a legend. Drawn with a painter,
// on screen or into a saved file; a drag with the mouse turns the view.

#include <QColor>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <vector>

#include "app/plot/plot_curves.h"
#include "app/plot3d/plot3d_view.h"

class QPainter;

namespace tovarin {

// Axes position as fractions of the figure, from its left and bottom edges.
struct FigureMargins3D {
    double left, right, bottom, top;
};
inline constexpr FigureMargins3D PLOT3D_MARGINS{0.08, 0.95, 0.08, 0.96};

struct SceneCurve {
    QString label;
    QColor color;
    Curve3D points;
};

// What the figure shows, fixed when the window opens.
struct Scene3D {
    std::vector<SceneCurve> curves;
    Axis3D dose{1, 10, false};
    Axis3D mortality{2, 98, false};
    Axis3D probit{3, 7, false};
    std::vector<double> probit_ticks{3, 4, 5, 6, 7};
    QString dose_label = QStringLiteral("Dose");
    QString mortality_label = QStringLiteral("Mortality (%)");
    QString probit_label = QStringLiteral("Probit (fitted)");
};

class Plot3DCanvas : public QWidget {
    Q_OBJECT
  public:
    Plot3DCanvas(Scene3D scene, double width_in, double height_in, QWidget* parent = nullptr);

    const Scene3D& scene() const { return scene_; }
    double width_in() const { return width_in_; }
    double height_in() const { return height_in_; }
    void set_size_inches(double width_in, double height_in);
    ViewAngles view() const { return view_; }
    void set_view(ViewAngles v);

    // Paints the whole figure on a canvas of `size` (96 units per inch, fonts in points).
    void paint_figure(QPainter& painter, const QSizeF& size) const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    Scene3D scene_;
    double width_in_, height_in_;
    ViewAngles view_;
    bool dragging_ = false;
    QPoint last_;
};

}  // namespace tovarin
