// Program entry: the organisation and application names (the settings store depends on them),
// the application object with its main window, and the event loop.

#include "debug_log.h"
#include "orvane_app.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication::setOrganizationName(QStringLiteral("Kavorin LLC"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    // The one place the debug log's handler is installed, for the whole process: before the
    // application object, whose construction already logs (a missing runtime folder, for one).
    // The log drops every message until the main window sets the level, so a normal start prints
    // nothing on the terminal; a fatal message still goes to standard error.
    qInstallMessageHandler(logMessageHandler);
    Orvane_App application(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    return application.exec();
}
