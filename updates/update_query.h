#pragma once
// The update query address, the operating-system values it carries, and the parser of the server's
// line-oriented reply. Pure functions and system queries; safe to call from any thread.

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVector>

// The program's version code sent to the update server: 0x101030 for "1.1.3 Release".
constexpr int kUpdateVersionCode = 0x101030;

// The update server's host name, a configuration value of the build.
QString updateServerHost();

// https://<host>/velornupdates.php?version=..&platform=..&arch=..&ver=..&mode=manual
QUrl buildUpdateUrl(const QString& host, int versionCode, const QString& platform,
                    const QString& architecture, const QString& osVersion);
// The address for this program on this system: the configured host, "linux", the architecture the
// program was built for and osVersionString().
QUrl buildUpdateUrl();

// The key/value pairs of the reply's "UPDATES YES ..." lines; empty when none announces anything.
QMap<QString, QString> parseUpdateResponse(const QByteArray& body);

// What an answer of the update server says. An answer is understood when one of its lines
// begins with the word "UPDATES"; it announces a new version when it carries a "URL", whatever its
// "VERSION" says (none included). Anything else is a failed check, never "up to date".
struct UpdateAnswer {
    enum class Kind { Failed, UpToDate, NewVersion };
    Kind kind = Kind::Failed;
    QString version; // NewVersion: the announced version as sent, possibly empty (plain text)
    QString page;    // NewVersion: the announced download page, as sent
    QString error;   // Failed: why the answer is not usable
};
UpdateAnswer readUpdateAnswer(const QByteArray& body);

// The version as shown: at most kMaxShownVersionLength characters, a longer one cut with an
// ellipsis as its last character. Plain text: escape it before putting it into rich text.
QString shownVersion(const QString& version);
constexpr int kMaxShownVersionLength = 40;

// The running system: the kernel release's leading numbers (6.1.0 for "6.1.0-18-amd64").
QVector<quint32> osVersionNumbers();
// The numbers joined with "." and the CPU architecture appended ("6.1.0.x86_64").
QString osVersionString();
// The CPU architecture the program runs on, in Qt's naming ("x86_64", "arm64", ...).
QString cpuArchitectureName();

// The Windows tables as functions of the numbers the system reports:
// the processor architecture code of GetNativeSystemInfo ("x86", "ARM", "IA64", "x64", "x32on64",
// else "unk");
QString cpuArchitectureName(quint16 processorArchitecture);
// the version numbers: major, minor, build and platform id of GetVersionExW, replaced by the
// workstation's major and minor version when the system reports 6.2 or later (its answer to a program
// that declares no newer version) and NetWkstaGetInfo succeeded;
QVector<quint32> windowsVersionNumbers(quint32 major, quint32 minor, quint32 build,
                                       quint32 platformId, bool workstationKnown,
                                       quint32 workstationMajor, quint32 workstationMinor);
// the version text: "N" first when there are exactly two numbers (the workstation's), the numbers,
// then the architecture, all joined with ".": "6.1.7601.2.x64", "N.10.0.x64", ".x64" with none.
QString windowsVersionString(const QVector<quint32>& numbers, const QString& architecture);
