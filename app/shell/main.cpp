// The desktop program: process settings, then the main window and the event loop.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "app/shell/app_identity.h"
#include "app/shell/resources.h"
#include "app/shell/tovarin_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // "Tovarin FILE", and a file dropped on the program's icon, open that file; its name is
    // taken against the folder the program was started in, before the change below
    const QStringList args = QCoreApplication::arguments();
    const QString start_file =
        args.size() > 1 ? QFileInfo(args.at(1)).absoluteFilePath() : QString();
    tovarin::init_base_dir();
    QDir::setCurrent(tovarin::BASE_DIR);  // on failure the program stays where it started
    tovarin::set_app_identity();
    tovarin::TovarinApp window;
    window.start_file = start_file;
    return app.exec();
}
