#include "app/plot/plot_toolbar.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QSizePolicy>
#include <cmath>

#include "app/plot/plot_figure.h"

namespace tovarin {

namespace {

QString coordinate_text(double v) {
    if (!std::isfinite(v)) return QString();
    return QString::number(v, 'g', 4);
}

}  // namespace

PlotToolbar::PlotToolbar(PlotFigure* figure, QWidget* parent) : QToolBar(parent), figure_(figure) {
    setObjectName(QStringLiteral("plot_toolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);

    home_ = addAction(QStringLiteral("Home"));
    home_->setToolTip(QStringLiteral("Reset original view"));
    pan_ = addAction(QStringLiteral("Pan"));
    pan_->setToolTip(QStringLiteral("Pan with the left mouse button, zoom with the wheel"));
    pan_->setCheckable(true);
    zoom_ = addAction(QStringLiteral("Zoom"));
    zoom_->setToolTip(QStringLiteral("Zoom to rectangle"));
    zoom_->setCheckable(true);

    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
    coords_ = new QLabel(this);
    coords_->setObjectName(QStringLiteral("plot_coordinates"));
    coords_->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("x=0.0000e+00  y=00.00")));
    addWidget(coords_);

    connect(home_, &QAction::triggered, this, [this] {
        if (figure_) figure_->restore_home();
    });
    connect(pan_, &QAction::toggled, this, [this](bool on) { set_mode(pan_, on); });
    connect(zoom_, &QAction::toggled, this, [this](bool on) { set_mode(zoom_, on); });
    if (figure_)
        connect(figure_, &QCustomPlot::mouseMove, this,
                [this](QMouseEvent* e) { show_coordinates(e); });
    update_view();
}

void PlotToolbar::update_view() {
    if (figure_) figure_->remember_home();
    set_mode(nullptr, false);
}

void PlotToolbar::set_mode(QAction* mode, bool on) {
    // one mode at a time
    for (QAction* a : {pan_, zoom_}) {
        if (a != mode && a->isChecked()) {
            const QSignalBlocker block(a);
            a->setChecked(false);
        }
    }
    if (!figure_) return;
    const bool pan = on && mode == pan_;
    const bool zoom = on && mode == zoom_;
    figure_->setInteractions(pan ? QCP::Interactions(QCP::iRangeDrag | QCP::iRangeZoom)
                                 : QCP::Interactions());
    figure_->setSelectionRectMode(zoom ? QCP::srmZoom : QCP::srmNone);
    figure_->setCursor(pan ? Qt::OpenHandCursor : zoom ? Qt::CrossCursor : Qt::ArrowCursor);
}

void PlotToolbar::show_coordinates(QMouseEvent* e) {
    QCPAxisRect* axes = figure_ ? figure_->axes() : nullptr;
    if (!axes || !axes->rect().contains(e->pos())) {
        coords_->clear();
        return;
    }
    const double x = figure_->xAxis->pixelToCoord(e->pos().x());
    const double y = figure_->yAxis->pixelToCoord(e->pos().y());
    coords_->setText(QStringLiteral("x=%1  y=%2").arg(coordinate_text(x), coordinate_text(y)));
}

}  // namespace tovarin
