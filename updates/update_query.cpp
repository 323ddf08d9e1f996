/*
 * Builds the update server's query address from the program's version code and the system's
 * values, and reads the server's line-based reply. buildUpdateUrl() gathers the configured host,
 * the build architecture and osVersionString(), which joins the uname release numbers with the
 * running CPU architecture. readUpdateAnswer() first checks that the body looks like an update
 * reply, then relies on parseUpdateResponse() for the key/value pairs and sorts the result into
 * failed, up to date or new version. The Windows functions only turn numbers passed in into the
 * same text form, and no function here keeps state.
 */
#include "update_query.h"

#include <QStringList>
#include <QSysInfo>
#include <QUrlQuery>

#include <sys/utsname.h>

namespace {

// No numbers give an empty string, and {6, 1, 0} gives "6.1.0".
QString joinNumbers(const QVector<quint32>& numbers) {
    QStringList words;
    for (quint32 number : numbers)
        words << QString::number(number);
    return words.join(QLatin1Char('.'));
}

} // namespace

QString updateServerHost() { return QStringLiteral(ORVANE_UPDATE_HOST); }

// Always https with Qt's certificate checks: the reply names the page users are sent to download
// from, so it must come from the update host and nobody in between.
QUrl buildUpdateUrl(const QString& host, int versionCode, const QString& platform,
                    const QString& architecture, const QString& osVersion) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::TolerantMode);
    url.setPath(QStringLiteral("/velornupdates.php"), QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("version"), QString::number(versionCode));
    query.addQueryItem(QStringLiteral("platform"), platform);
    query.addQueryItem(QStringLiteral("arch"), architecture);
    query.addQueryItem(QStringLiteral("ver"), osVersion);
    query.addQueryItem(QStringLiteral("mode"), QStringLiteral("manual"));
    url.setQuery(query);
    return url;
}

QUrl buildUpdateUrl() {
    return buildUpdateUrl(updateServerHost(), kUpdateVersionCode, QStringLiteral("linux"),
                          QSysInfo::buildCpuArchitecture(), osVersionString());
}

// Lines end at each line feed and words at each single blank, empty ones kept: nothing is trimmed,
// so a carriage return stays part of its line's last word, and two blanks make an empty word.
QMap<QString, QString> parseUpdateResponse(const QByteArray& body) {
    QMap<QString, QString> result;
    // Only the bytes before the first NUL are decoded, so a reply padded with zero bytes reads the
    // same as one without the padding.
    const int nul = body.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? body : body.left(nul));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::KeepEmptyParts)) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        // Lines that do not begin "UPDATES YES" add nothing. QMap::insert replaces an existing
        // key, so a later pair or line wins over an earlier one with the same key.
        if (words.size() < 2 || words[0] != QLatin1String("UPDATES") ||
            words[1] != QLatin1String("YES"))
            continue;
        // Pairs from the third word on; a last word without a partner is dropped.
        for (int j = 2; j < words.size() - 1; j += 2)
            result.insert(words[j], words[j + 1]);
    }
    return result;
}

QString shownVersion(const QString& version) {
    if (version.size() <= kMaxShownVersionLength)
        return version;
    // One place is left for the ellipsis. A 50-character version keeps 39 characters plus the
    // ellipsis, or 38 when the 39th is a high surrogate.
    int kept = kMaxShownVersionLength - 1;
    // Never keep half of a surrogate pair.
    if (version.at(kept - 1).isHighSurrogate())
        --kept;
    return version.left(kept) + QChar(0x2026);
}

UpdateAnswer readUpdateAnswer(const QByteArray& body) {
    UpdateAnswer answer;
    if (body.isEmpty()) {
        answer.error = QStringLiteral("an empty answer");
        return answer;
    }
    const int nul = body.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? body : body.left(nul));
    bool understood = false;
    // Any line whose first word is exactly UPDATES counts, including "UPDATES NO". That line
    // yields no pairs, so the answer reads as up to date.
    for (const QString& line : text.split(QLatin1Char('\n')))
        understood = understood || line.section(QLatin1Char(' '), 0, 0) == QLatin1String("UPDATES");
    if (!understood) {
        answer.error = QStringLiteral("not an update reply");
        return answer;
    }
    const QMap<QString, QString> pairs = parseUpdateResponse(body);
    if (!pairs.contains(QStringLiteral("URL"))) {
        answer.kind = UpdateAnswer::Kind::UpToDate;
        return answer;
    }
    answer.kind = UpdateAnswer::Kind::NewVersion;
    answer.version = pairs.value(QStringLiteral("VERSION"));
    answer.page = pairs.value(QStringLiteral("URL"));
    return answer;
}

QVector<quint32> osVersionNumbers() {
    QVector<quint32> numbers;
    utsname names{};
    if (uname(&names) != 0)
        return numbers;
    // The release starts with dotted numbers and may go on with a vendor suffix ("-18-amd64").
    const QString release = QString::fromLocal8Bit(names.release);
    // For "6.1.0-18-amd64", "6" and "1" are whole numbers, while "0-18-amd64" gives 0 and stops at
    // the dash. A part with no leading digit fails toUInt and ends the list, and a failed uname
    // leaves the list empty.
    for (const QString& part : release.split(QLatin1Char('.'))) {
        int digits = 0;
        while (digits < part.size() && part[digits].isDigit())
            ++digits;
        bool ok = false;
        const quint32 number = part.left(digits).toUInt(&ok);
        if (!ok)
            break;
        numbers << number;
        if (digits != part.size())
            break;
    }
    return numbers;
}

QString osVersionString() {
    // With no numbers the text starts with the dot, as in ".x86_64". The architecture here is the
    // running CPU's, which can differ from the build architecture that buildUpdateUrl sends as
    // arch.
    return QStringLiteral("%1.%2").arg(joinNumbers(osVersionNumbers()), cpuArchitectureName());
}

QString cpuArchitectureName() { return QSysInfo::currentCpuArchitecture(); }

QString cpuArchitectureName(quint16 processorArchitecture) {
    switch (processorArchitecture) {
    case 0:
        return QStringLiteral("x86");
    case 5:
        return QStringLiteral("ARM");
    case 6:
        return QStringLiteral("IA64");
    case 9:
        return QStringLiteral("x64");
    case 10:
        return QStringLiteral("x32on64");
    default:
        return QStringLiteral("unk");
    }
}

QVector<quint32> windowsVersionNumbers(quint32 major, quint32 minor, quint32 build,
                                       quint32 platformId, bool workstationKnown,
                                       quint32 workstationMajor, quint32 workstationMinor) {
    // Only major 6 qualifies. A reported 10.0 keeps all four numbers, while 6.2 with a known
    // workstation version of 10.0 gives {10, 0}.
    if (major == 6 && minor >= 2 && workstationKnown)
        return {workstationMajor, workstationMinor};
    return {major, minor, build, platformId};
}

QString windowsVersionString(const QVector<quint32>& numbers, const QString& architecture) {
    QString version = joinNumbers(numbers);
    if (numbers.size() == 2)
        version.prepend(QStringLiteral("N."));
    return QStringLiteral("%1.%2").arg(version, architecture);
}
