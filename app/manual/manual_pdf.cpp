// manual_pdf MANUAL.md OUT.pdf
// Build step: typesets the manual's Markdown text into the PDF that ships beside the program.
// Runs headless (the offscreen platform unless another one is asked for).

#include "manual_document.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: manual_pdf MANUAL.md OUT.pdf\n", stderr);
        return 2;
    }
    QFile source(arguments.at(1));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "manual_pdf: cannot read %s: %s\n", qPrintable(arguments.at(1)),
                     qPrintable(source.errorString()));
        return 1;
    }
    const QString markdown = QString::fromUtf8(source.readAll());
    QString error;
    if (!writeManualPdf(markdown, arguments.at(2), error)) {
        std::fprintf(stderr, "manual_pdf: cannot write %s: %s\n", qPrintable(arguments.at(2)),
                     qPrintable(error));
        return 1;
    }
    return 0;
}
