#pragma once
// The launcher's four kinds of message dialog behind one small interface, so tests can answer
// them. Every dialog is titled "Tovarin".

#include <QString>
#include <memory>

class QWidget;

namespace launcher {

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void error(const QString& text) = 0;
    virtual void info(const QString& text) = 0;
    virtual void warning(const QString& text) = 0;
    // A yes/no question; true for yes.
    virtual bool ask_yes_no(const QString& text) = 0;
};

// Modal message boxes owned by `root`; each waits for the user on its own event loop.
std::unique_ptr<Dialogs> make_qt_dialogs(QWidget* root);

}  // namespace launcher
