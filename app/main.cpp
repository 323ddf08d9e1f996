// Program entry: the organisation and application names (the settings store depends on them),
// the application object with its main window, and the event loop.

#include "debug_log.h"
#include "orvane_app.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication::setOrganizationName(QStringLiteral("Kavorin LLC"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    // Every message goes to the debug log from the start, which drops them until the main
    // window sets the level: a normal start prints nothing on the terminal.
    qInstallMessageHandler(logMessageHandler);
    Orvane_App application(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    return application.exec();
}
