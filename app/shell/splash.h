#pragma once
// The start-up window shown while the main window is still hidden.

#include <QPixmap>
#include <QString>
#include <QWidget>

class QTimer;
class QLabel;

namespace tovarin {

class Splash : public QWidget {
    Q_OBJECT
  public:
    // Undecorated, always on top, at +200+120; closes and destroys itself after `delay_ms`.
    Splash(QWidget* master, const QString& img_path, int delay_ms = 2400);

    // Tk-style geometry text, e.g. "600x180+200+120".
    QString geometry_text() const;
    bool shows_image() const { return !image.isNull(); }

    QWidget* master = nullptr;
    QPixmap image;  // held for the splash's life
    QWidget* body = nullptr;
    QLabel* picture = nullptr;  // the image, or the text "Tovarin"
    QLabel* message = nullptr;
    QTimer* close_timer = nullptr;
};

// The Portuguese start-up line below the image.
inline constexpr const char* SPLASH_MESSAGE =
    "Inicializando... na primeira execução pode demorar alguns minutos.";

}  // namespace tovarin
