#pragma once
// The "3D Probit Plot" window: a "Save 3D..." button above the figure. Each press of
// "3D Plot..." opens one; each owns its figure.

#include <QWidget>

class QPushButton;

namespace tovarin {

class TovarinApp;
class Plot3DCanvas;

class Plot3DWindow : public QWidget {
    Q_OBJECT
  public:
    explicit Plot3DWindow(TovarinApp* app);

    // Null when the window opened without a figure (the size could not be read).
    Plot3DCanvas* figure() const { return figure_; }
    void set_figure(Plot3DCanvas* figure);
    QPushButton* save_button() const { return save_; }

  private:
    TovarinApp* app_;
    Plot3DCanvas* figure_ = nullptr;
    QPushButton* save_;
};

}  // namespace tovarin
