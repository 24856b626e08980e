// The Console tab: one editable text area, empty at start.

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/shell/tovarin_app.h"

namespace tovarin {
namespace {

// A text area that asks for the height of a number of text lines.
class LinesTextEdit : public QPlainTextEdit {
  public:
    LinesTextEdit(int lines, QWidget* parent) : QPlainTextEdit(parent), lines_(lines) {}
    QSize sizeHint() const override {
        const int text = lines_ * fontMetrics().lineSpacing();
        const int margins = 2 * (frameWidth() + static_cast<int>(document()->documentMargin()));
        return {QPlainTextEdit::sizeHint().width(), text + margins};
    }

  private:
    int lines_;
};

}  // namespace

void TovarinApp::_build_console_tab() {
    auto* lay = new QVBoxLayout(tab_console);
    lay->setContentsMargins(10, 10, 10, 10);
    console = new LinesTextEdit(28, tab_console);
    console->setObjectName(QStringLiteral("console"));
    lay->addWidget(console);
}

}  // namespace tovarin
