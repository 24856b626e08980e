#include "app/shell/splash.h"

#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "common/app_constants.h"

namespace tovarin {

// Top-level without a parent widget, so the main window's theme never reaches it; the main
// window owns it and destroys it with itself.
Splash::Splash(QWidget* master_, const QString& img_path, int delay_ms) : master(master_) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);  // its closing must not end the program
    // It takes no activation: the window manager does not take charge of it, and its closing
    // waits for none (under Wine on a display without one, that wait was two seconds of the
    // start).
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body = new QWidget(this);
    outer->addWidget(body);
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    if (!img_path.isEmpty()) image.load(img_path);
    int w = 600;
    int h = 180;
    picture = new QLabel(body);
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (!image.isNull()) {
        w = image.width();
        h = image.height() + 36;
        picture->setPixmap(image);
        picture->setFixedSize(image.size());
        lay->addWidget(picture, 0, Qt::AlignHCenter | Qt::AlignTop);
    } else {
        picture->setText(QString::fromUtf8(APP_TITLE));
        picture->setFont(QFont(QStringLiteral("Segoe UI"), 28, QFont::Bold));
        lay->addSpacing(16);
        lay->addWidget(picture, 0, Qt::AlignHCenter | Qt::AlignTop);
        lay->addSpacing(16);
    }
    message = new QLabel(QString::fromUtf8(SPLASH_MESSAGE), body);
    message->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lay->addSpacing(6);
    lay->addWidget(message, 0, Qt::AlignHCenter | Qt::AlignTop);
    lay->addSpacing(10);
    lay->addStretch(1);

    setFixedSize(w, h);
    move(200, 120);
    show();

    // precise: a coarse timer may move the closing by up to 5%, early or late, and so eat
    // the 200 ms before the main window shows
    close_timer = new QTimer(this);
    close_timer->setTimerType(Qt::PreciseTimer);
    close_timer->setSingleShot(true);
    close_timer->setInterval(delay_ms);
    connect(close_timer, &QTimer::timeout, this, &QWidget::close);
    close_timer->start();
}

QString Splash::geometry_text() const {
    return QStringLiteral("%1x%2+%3+%4").arg(width()).arg(height()).arg(x()).arg(y());
}

}  // namespace tovarin
