#include "app/plot3d/plot3d_window.h"

#include <qcustomplot.h>

#include <QBoxLayout>
#include <QPushButton>
#include <stdexcept>

#include "app/plot/plot_save.h"
#include "app/plot/plot_size_spin.h"
#include "app/plot/toxicity_curve.h"
#include "app/plot3d/plot3d_canvas.h"
#include "app/plot3d/plot3d_scene.h"
#include "app/shell/tovarin_app.h"
#include "app/shell/uncaught_handler.h"
#include "app/shell/window_fit.h"
#include "app/tabs/save_failure.h"

namespace tovarin {

Plot3DWindow::Plot3DWindow(TovarinApp* app) : QWidget(app, Qt::Window), app_(app) {
    setObjectName(QStringLiteral("plot3d_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("3D Probit Plot"));
    resize_to_fit_screen(this, QSize(980, 760));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 6, 10, 6);
    save_ = new QPushButton(QStringLiteral("Save 3D..."), this);
    row->addWidget(save_);
    row->addStretch(1);
    col->addLayout(row);
    col->addStretch(1);

    connect(save_, &QPushButton::clicked, this, [this] {
        run_uncaught("save_3d", [this] {
            if (!figure_) throw std::runtime_error("This window has no figure to save.");
            app_->save_3d(figure_);
        });
    });
}

void Plot3DWindow::set_figure(Plot3DCanvas* figure) {
    auto* col = static_cast<QVBoxLayout*>(layout());
    // the figure takes the place of the stretch below the button row
    delete col->takeAt(col->count() - 1);
    figure->setParent(this);
    figure->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    col->addWidget(figure, 1);
    figure_ = figure;
    figure->show();
}

void TovarinApp::open_3d_plot() {
    if (results.empty()) {
        dialogs().warning(QStringLiteral("Run the analysis first."));
        return;
    }
    auto* window = new Plot3DWindow(this);
    window->show();
    // a size that is no number stops here; the window stays, without a figure
    const double w = fig_w->value();
    const double h = fig_h->value();
    // the dose axis named as the 2D plot names it, without its scale
    const QString dose_title =
        dose_axis_title(time_run ? &*time_run : nullptr, false, session.study);
    auto* figure =
        new Plot3DCanvas(build_scene_3d(results, style_map, xscale_var(), dose_title), w, h);
    window->set_figure(figure);
    figure->update();
}

void TovarinApp::save_3d(Plot3DCanvas* fig3d) {
    dialogs().suggest_name(
        suggested_file_name(QString::fromStdString(run_input_name), "plot3d", ".png"));
    const std::optional<QString> path =
        dialogs().save_file(QStringLiteral(".png"), figure_filters());
    if (!path) return;
    if (refuse_overwriting_input(dialogs(), *path, input_files())) return;
    run_save(dialogs(), *path, [&] {
        const double w = fig_w->value();
        const double h = fig_h->value();
        fig3d->set_size_inches(w, h);
        save_figure(*path, w, h, dpi_var(), [fig3d](QCPPainter& painter, const QSize& logical) {
            fig3d->paint_figure(painter, QSizeF(logical));
        });
    });
}

}  // namespace tovarin
