#pragma once
// The navigation toolbar under the plot: back to the first view, pan and zoom modes, and the
// data coordinates under the mouse.

#include <QToolBar>

class QAction;
class QLabel;
class QMouseEvent;

namespace tovarin {

class PlotFigure;

class PlotToolbar : public QToolBar {
    Q_OBJECT
  public:
    explicit PlotToolbar(PlotFigure* figure, QWidget* parent = nullptr);

    QAction* home_action() const { return home_; }
    QAction* pan_action() const { return pan_; }
    QAction* zoom_action() const { return zoom_; }
    QLabel* coordinates() const { return coords_; }

    // Takes the figure's current view as the one "Home" brings back; no mode is active.
    void update_view();

  private:
    void set_mode(QAction* mode, bool on);
    void show_coordinates(QMouseEvent* e);

    PlotFigure* figure_;
    QAction* home_;
    QAction* pan_;
    QAction* zoom_;
    QLabel* coords_;
};

}  // namespace tovarin
