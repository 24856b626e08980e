#include "app/shell/keyboard_shortcuts.h"

#include <QKeySequence>
#include <QShortcut>

#include "app/shell/tovarin_app.h"

namespace tovarin {

void bind_shortcuts(TovarinApp& app) {
    auto bind = [&app](const QKeySequence& keys, auto handler) {
        auto* s = new QShortcut(keys, &app);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, &app, handler);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_O), [&app] { app.open_csv(); });
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [&app] { app.open_excel(); });
    bind(QKeySequence(Qt::Key_F1), [&app] { app.show_instructions(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_Q), [&app] { app.close(); });
}

}  // namespace tovarin
