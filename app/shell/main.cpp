// The desktop program: process settings, then the main window and the event loop.

#include <QApplication>
#include <QDir>

#include "app/shell/app_identity.h"
#include "app/shell/resources.h"
#include "app/shell/tovarin_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tovarin::init_base_dir();
    QDir::setCurrent(tovarin::BASE_DIR);  // on failure the program stays where it started
    tovarin::set_app_identity();
    tovarin::TovarinApp window;
    return app.exec();
}
