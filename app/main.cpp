// Program entry: the organisation and application names (the settings store depends on them),
// the application object with its main window, and the event loop.

#include "orvane_app.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication::setOrganizationName(QStringLiteral("Kavorin LLC"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    Orvane_App application(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    return application.exec();
}
