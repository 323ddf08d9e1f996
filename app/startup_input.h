#pragma once
// What the program opens at start-up: the command line's first readable folder, else its
// readable files, and the working folder used when the command line names nothing usable.
// Pure functions apart from the file-system queries; GUI thread.

#include <QString>
#include <QStringList>

struct StartupInput {
    QString folder;
    QStringList files;
    QStringList ignored; // arguments that name no readable folder or file
};
// Folders win: the first readable folder is taken and every other argument dropped; without a
// folder every readable file is taken, in command-line order.
StartupInput classifyArguments(const QStringList& arguments);

// Why an ignored argument was not taken: "does not exist", "cannot be read" or "is neither a
// folder nor a file".
QString ignoredArgumentReason(const QString& argument);
// The start-up warning about ignored arguments, rich text with one line per argument and its
// reason (names escaped); empty when nothing was ignored.
QString ignoredArgumentsWarning(const QStringList& ignored);

// The profile's "Pictures" folder, else the profile folder, else the file-system root. The
// profile is the user's HOME folder.
QString defaultStartFolder(const QString& profile);
QString defaultStartFolder();
// Makes defaultStartFolder() the working folder.
void setDefaultCurrentFolder();
