// Program entry.
// Scaffolding until the main window lands: it sets the organisation and application names,
// makes the application object, shows a plain window titled "Orvane" and runs the event loop.

#include "orvane_resources.h"
#include "style_sheet.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QCoreApplication::setOrganizationName(QStringLiteral("Kavorin LLC"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication application(argc, argv);
    orvaneInitResources();
    loadInterfaceFont();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Orvane"));
    window.resize(800, 600);
    window.show();
    return application.exec();
}
