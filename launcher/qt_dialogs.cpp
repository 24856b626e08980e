#include <QMessageBox>

#include "dialogs.h"
#include "texts.h"

namespace launcher {

namespace {

class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* root) : root_(root) {}

    void error(const QString& text) override { QMessageBox::critical(root_, TITLE, text); }
    void info(const QString& text) override { QMessageBox::information(root_, TITLE, text); }
    void warning(const QString& text) override { QMessageBox::warning(root_, TITLE, text); }
    bool ask_yes_no(const QString& text) override {
        return QMessageBox::question(root_, TITLE, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    }

  private:
    QWidget* root_;
};

}  // namespace

std::unique_ptr<Dialogs> make_qt_dialogs(QWidget* root) {
    return std::make_unique<QtDialogs>(root);
}

}  // namespace launcher
