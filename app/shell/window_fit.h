#pragma once
// Window sizes that fit the screen: a window keeps its own size where the screen's free area
// holds it, else it is made as large as that area, so that every part of it can be reached.

#include <QMargins>
#include <QSize>

class QWidget;

namespace tovarin {

// `wanted` where it fits in `available` together with the window manager's `frame`; else each
// side clamped to what is left of `available` once the frame is taken off.
QSize fit_window_size(const QSize& wanted, const QSize& available, const QMargins& frame = {});

// Resizes `w` to `wanted`, clamped to the free area of its screen with the window manager's
// title bar and frame; a clamped window is moved to the top left of that area so that all of
// it, frame included, is on the screen. A frame not yet known when this is called is counted
// once it is. With `centre`, the window, frame included, is centred in that area, once it is
// sized and again once its frame is known.
void resize_to_fit_screen(QWidget* w, const QSize& wanted, bool centre = false);

}  // namespace tovarin
