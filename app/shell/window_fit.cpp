#include "app/shell/window_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tovarin {

namespace {

QRect available_area(QWidget* w) {
    QScreen* screen = w->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frame_of(QWidget* w) {
    QWindow* handle = w->windowHandle();
    if (!handle) return {};
    const QMargins frame = handle->frameMargins();
    // at a fractional scale the frame's device pixels round to fewer of ours: one more each
    // side keeps the last device pixel on the screen
    const double ratio = handle->devicePixelRatio();
    if (frame.isNull() || ratio == static_cast<int>(ratio)) return frame;
    return frame + QMargins(1, 1, 1, 1);
}

// Where the frame of a window of `size` stands centred in `area`.
QPoint centred(const QRect& area, const QSize& size, const QMargins& frame) {
    const int width = size.width() + frame.left() + frame.right();
    const int height = size.height() + frame.top() + frame.bottom();
    return {area.left() + std::max(0, (area.width() - width) / 2),
            area.top() + std::max(0, (area.height() - height) / 2)};
}

// Sizes `w` to `wanted` as far as `area` holds it with the frame, then moves the frame inside.
void fit_into(QWidget* w, const QSize& wanted, const QRect& area, const QMargins& frame,
              bool centre) {
    const QSize size = fit_window_size(wanted, area.size(), frame);
    w->resize(size);
    if (centre) {
        w->move(centred(area, size, frame));
        return;
    }
    const QRect outer = w->frameGeometry();
    const int width = size.width() + frame.left() + frame.right();
    const int height = size.height() + frame.top() + frame.bottom();
    const int x =
        std::clamp(outer.x(), area.left(), std::max(area.left(), area.right() + 1 - width));
    const int y =
        std::clamp(outer.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height));
    if (size != wanted) {
        w->move(area.topLeft());
    } else if (x != outer.x() || y != outer.y()) {
        w->move(x, y);
    }
}

// The window manager adds its title bar and frame only after the window is shown: once they
// are known, the window is fitted again with them, a single time, so that a later move by
// the user stands.
class FrameFit : public QObject {
  public:
    FrameFit(QWidget* w, const QSize& wanted, bool centre)
        : QObject(w), wanted_(wanted), centre_(centre) {
        w->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(watched);
        const QEvent::Type t = e->type();
        if (w && (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show ||
                  t == QEvent::WindowActivate)) {
            const QMargins frame = frame_of(w);
            if (!frame.isNull()) {
                w->removeEventFilter(this);
                deleteLater();
                const QRect area = available_area(w);
                if (area.isValid() && (centre_ || !area.contains(w->frameGeometry())))
                    fit_into(w, wanted_, area, frame, centre_);
            }
        }
        return QObject::eventFilter(watched, e);
    }

  private:
    QSize wanted_;
    bool centre_;
};

}  // namespace

QSize fit_window_size(const QSize& wanted, const QSize& available, const QMargins& frame) {
    if (!available.isValid() || available.isEmpty()) return wanted;
    const int w = available.width() - frame.left() - frame.right();
    const int h = available.height() - frame.top() - frame.bottom();
    return QSize(std::max(1, std::min(wanted.width(), w)),
                 std::max(1, std::min(wanted.height(), h)));
}

void resize_to_fit_screen(QWidget* w, const QSize& wanted, bool centre) {
    const QRect area = available_area(w);
    if (!area.isValid()) {
        w->resize(wanted);
        return;
    }
    // the frame is known once the window manager has decorated the window; till then none
    // counts, and the window is fitted again when it is
    const QMargins frame = frame_of(w);
    const QSize size = fit_window_size(wanted, area.size(), frame);
    w->resize(size);
    if (centre)
        w->move(centred(area, size, frame));
    else if (size != wanted)
        w->move(area.topLeft());
    if (frame.isNull() && w->isWindow()) new FrameFit(w, wanted, centre);
}

}  // namespace tovarin
