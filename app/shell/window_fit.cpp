#include "app/shell/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tovarin {

QSize fit_window_size(const QSize& wanted, const QSize& available, const QMargins& frame) {
    if (!available.isValid() || available.isEmpty()) return wanted;
    const int w = available.width() - frame.left() - frame.right();
    const int h = available.height() - frame.top() - frame.bottom();
    return QSize(std::max(1, std::min(wanted.width(), w)),
                 std::max(1, std::min(wanted.height(), h)));
}

void resize_to_fit_screen(QWidget* w, const QSize& wanted) {
    QScreen* screen = w->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        w->resize(wanted);
        return;
    }
    // the frame is known once the window manager has decorated the window; else none counts
    QMargins frame;
    if (QWindow* handle = w->windowHandle()) frame = handle->frameMargins();
    const QRect area = screen->availableGeometry();
    const QSize size = fit_window_size(wanted, area.size(), frame);
    w->resize(size);
    if (size != wanted) w->move(area.topLeft());
}

}  // namespace tovarin
