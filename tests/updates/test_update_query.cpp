// The update reply grammar over a table of replies, what an answer says (new version, up to
// date, or a failed check for an answer that cannot be trusted), the query address for fixed values and for
// this system, and the Windows version and architecture tables.

#include "update_query.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest>

using ReplyMap = QMap<QString, QString>;

// Data-driven QtTest cases: each _data slot fills a table, and QtTest runs the slot of the same
// name without the suffix once per row, fetching that row's columns with QFETCH.
class TestUpdateQuery : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a raw body with the map parseUpdateResponse must return; together the rows
    // show that only a line beginning exactly "UPDATES YES " counts, and that the words after it
    // are split on single spaces and taken two at a time as key and value.
    void parseReply_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<ReplyMap>("expected");

        QTest::newRow("empty body") << QByteArray() << ReplyMap();
        QTest::newRow("new version")
            << QByteArray("UPDATES YES VERSION 1.2.0 URL https://example.org/get")
            << ReplyMap{{"VERSION", "1.2.0"}, {"URL", "https://example.org/get"}};
        QTest::newRow("pairs in any order, trailing line feed")
            << QByteArray("UPDATES YES URL u VERSION v\n") << ReplyMap{{"URL", "u"}, {"VERSION", "v"}};
        QTest::newRow("no update") << QByteArray("UPDATES NO\n") << ReplyMap();
        QTest::newRow("UPDATES YES alone") << QByteArray("UPDATES YES") << ReplyMap();
        QTest::newRow("missing value") << QByteArray("UPDATES YES URL") << ReplyMap();
        QTest::newRow("one pair") << QByteArray("UPDATES YES URL x") << ReplyMap{{"URL", "x"}};
        // A key with no value after it is dropped rather than mapped to an empty string.
        QTest::newRow("lone last word dropped")
            << QByteArray("UPDATES YES URL x VERSION") << ReplyMap{{"URL", "x"}};
        QTest::newRow("lower case does not count") << QByteArray("updates yes URL x") << ReplyMap();
        QTest::newRow("two blanks after UPDATES do not count")
            << QByteArray("UPDATES  YES URL x") << ReplyMap();
        QTest::newRow("leading blank does not count") << QByteArray(" UPDATES YES URL x") << ReplyMap();
        // Splitting on single spaces turns the double blank into an empty word: the words after
        // "UPDATES YES" are VERSION, "", a, URL, b, so the pairs are VERSION→"" and a→URL, and the
        // odd b is dropped.
        QTest::newRow("two blanks shift the pairs")
            << QByteArray("UPDATES YES VERSION  a URL b")
            << ReplyMap{{"VERSION", ""}, {"a", "URL"}};
        // Lines are split at line feeds only, so the "\r" stays in the value; "more" is not an
        // UPDATES line and adds nothing.
        QTest::newRow("carriage return stays in the last value")
            << QByteArray("UPDATES YES URL x\r\nmore\r\n") << ReplyMap{{"URL", "x\r"}};
        // Blank lines and lines that are not UPDATES lines, before or after, are skipped.
        QTest::newRow("blank lines and other lines around")
            << QByteArray("\n\n<html>\nUPDATES YES URL x\n\nfooter\n") << ReplyMap{{"URL", "x"}};
        // Two UPDATES lines fill one map: the later line overwrites URL, while VERSION from the
        // first line survives.
        QTest::newRow("later line wins")
            << QByteArray("UPDATES YES URL first VERSION 1\nUPDATES YES URL second\n")
            << ReplyMap{{"URL", "second"}, {"VERSION", "1"}};
        // A tab is not a separator, so "URL\tx" is one key and y its value.
        QTest::newRow("tab is part of a word")
            << QByteArray("UPDATES YES URL\tx y") << ReplyMap{{"URL\tx", "y"}};
        // The explicit length 23 (4 + 1 + 18) keeps the NUL and the text after it inside the
        // QByteArray; the empty map shows that reading stops at the NUL.
        QTest::newRow("NUL byte ends the text")
            << QByteArray("head\0UPDATES YES URL x\n", 23) << ReplyMap();
        // Length 36 holds both lines around the NUL (18 + 1 + 17); only the line before it is
        // read, so URL stays x.
        QTest::newRow("NUL byte after the line")
            << QByteArray("UPDATES YES URL x\n\0UPDATES YES URL y", 36) << ReplyMap{{"URL", "x"}};
        // The value bytes are decoded as UTF-8, so the two bytes C3 9F become a single character
        // in the expected QString.
        QTest::newRow("UTF-8 value") << QByteArray("UPDATES YES VERSION 1.2\xC3\x9F")
                                     << ReplyMap{{"VERSION", QString::fromUtf8("1.2\xC3\x9F")}};
    }

    void parseReply() {
        QFETCH(QByteArray, body);
        QFETCH(ReplyMap, expected);
        QCOMPARE(parseUpdateResponse(body), expected);
    }

    // Only a readable answer says "up to date"; any answer with a page announces a new version,
    // whatever its version text (none included).
    void answer_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("page");
        // The kind column is an int, so the enum values are converted once here for the rows
        // below.
        const int failed = int(UpdateAnswer::Kind::Failed);
        const int upToDate = int(UpdateAnswer::Kind::UpToDate);
        const int newVersion = int(UpdateAnswer::Kind::NewVersion);
        QTest::newRow("new version")
            << QByteArray("UPDATES YES VERSION 1.2.0 URL https://example.org/get\n") << newVersion
            << "1.2.0" << "https://example.org/get";
        QTest::newRow("one number") << QByteArray("UPDATES YES URL u VERSION 2") << newVersion
                                    << "2" << "u";
        // A URL alone is enough for a new version; the version text is then empty.
        QTest::newRow("no version") << QByteArray("UPDATES YES URL x") << newVersion << "" << "x";
        QTest::newRow("letters") << QByteArray("UPDATES YES URL u VERSION 1.2b") << newVersion
                                 << "1.2b" << "u";
        QTest::newRow("leading v") << QByteArray("UPDATES YES URL u VERSION v1.2") << newVersion
                                   << "v1.2" << "u";
        // The version text comes back exactly as sent, tab and markup included; shortening for
        // display is checked separately in shownVersions.
        QTest::newRow("version holding HTML, as sent")
            << QByteArray("UPDATES YES URL u VERSION <a\thref=file:///etc/passwd>2</a>")
            << newVersion << "<a\thref=file:///etc/passwd>2</a>" << "u";
        QTest::newRow("carriage return kept") << QByteArray("UPDATES YES URL u VERSION 1.2\r\n")
                                              << newVersion << "1.2\r" << "u";
        QTest::newRow("up to date") << QByteArray("UPDATES NO\n") << upToDate << "" << "";
        // A YES line without a URL counts as up to date, and its VERSION text is not returned.
        QTest::newRow("yes without a page") << QByteArray("UPDATES YES VERSION 2") << upToDate
                                            << "" << "";
        QTest::newRow("empty body") << QByteArray() << failed << "" << "";
        QTest::newRow("not an update reply")
            << QByteArray("<html><body>Service temporarily unavailable</body></html>") << failed
            << "" << "";
        // The 11-byte body starts with a NUL, so nothing readable precedes it and the answer is
        // Failed, not up to date.
        QTest::newRow("a reply after a NUL only") << QByteArray("\0UPDATES NO", 11) << failed << ""
                                                  << "";
    }
    void answer() {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, version);
        QFETCH(QString, page);
        const UpdateAnswer answer = readUpdateAnswer(body);
        QCOMPARE(int(answer.kind), kind);
        QCOMPARE(answer.version, version);
        QCOMPARE(answer.page, page);
        // Every row also checks that an error text is present exactly when the kind is Failed.
        QCOMPARE(answer.error.isEmpty(), kind != int(UpdateAnswer::Kind::Failed));
    }

    // The version as shown: whole up to 40 characters, cut with an ellipsis beyond, never
    // inside a surrogate pair.
    void shownVersions_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("shown");
        // Forty nines is the longest text kept whole; from 41 characters on, the result is 39
        // characters plus one ellipsis character, 40 in all.
        const QString forty(40, QLatin1Char('9'));
        const QChar ellipsis(0x2026);
        QTest::newRow("empty") << "" << "";
        QTest::newRow("short") << "1.2b" << "1.2b";
        QTest::newRow("40 characters, whole") << forty << forty;
        QTest::newRow("41 characters, cut")
            << forty + "1" << QString(39, QLatin1Char('9')) + ellipsis;
        QTest::newRow("200 characters") << QString(200, QLatin1Char('x'))
                                        << QString(39, QLatin1Char('x')) + ellipsis;
        // U+1F600 is two UTF-16 units; the cut would fall between them.
        const QString face = QString::fromUcs4(U"\U0001F600");
        // 38 'a' plus the face's two UTF-16 units put the 39-unit cut between the units; the
        // expected text drops the whole pair, giving 38 characters plus the ellipsis, 39 in all.
        QTest::newRow("surrogate pair at the cut")
            << QString(38, QLatin1Char('a')) + face + "tail" << QString(38, QLatin1Char('a')) + ellipsis;
    }
    void shownVersions() {
        QFETCH(QString, version);
        QFETCH(QString, shown);
        QCOMPARE(shownVersion(version), shown);
        // Each row also checks the result against kMaxShownVersionLength, not only against the
        // expected text.
        QVERIFY(shownVersion(version).size() <= kMaxShownVersionLength);
    }

    // Host and version code are fixed so only platform, arch and ver vary; the expected strings
    // fix the item order version, platform, arch, ver, mode, with mode always manual.
    void queryAddress_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("arch");
        QTest::addColumn<QString>("ver");
        QTest::addColumn<QString>("expected");
        QTest::newRow("linux")
            << "linux" << "x86_64" << "6.1.0.x86_64"
            << "https://updates.example.org/velornupdates.php?version=1052720&platform=linux&"
               "arch=x86_64&ver=6.1.0.x86_64&mode=manual";
        QTest::newRow("windows 7")
            << "win" << "x64" << "6.1.7601.2.x64"
            << "https://updates.example.org/velornupdates.php?version=1052720&platform=win&"
               "arch=x64&ver=6.1.7601.2.x64&mode=manual";
        // In FullyEncoded form the space becomes %20 and '&' becomes %26, so the ver value cannot
        // split into a new query item.
        QTest::newRow("value needing encoding")
            << "linux" << "x86_64" << "a b&c"
            << "https://updates.example.org/velornupdates.php?version=1052720&platform=linux&"
               "arch=x86_64&ver=a%20b%26c&mode=manual";
    }

    void queryAddress() {
        QFETCH(QString, platform);
        QFETCH(QString, arch);
        QFETCH(QString, ver);
        QFETCH(QString, expected);
        const QUrl url = buildUpdateUrl(QStringLiteral("updates.example.org"), kUpdateVersionCode,
                                        platform, arch, ver);
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
        // Decoding the ver item must give back the input, e.g. "a b&c", so the encoding
        // round-trips.
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("ver"), QUrl::FullyDecoded), ver);
    }

    // The no-argument buildUpdateUrl describes the running system: host from updateServerHost(),
    // ver from osVersionString(), platform expected to be linux; arch is only required to be
    // non-empty.
    void queryForThisSystem() {
        QCOMPARE(kUpdateVersionCode, 1052720);
        const QUrl url = buildUpdateUrl();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), updateServerHost());
        QVERIFY(!url.host().isEmpty());
        QCOMPARE(url.path(), QStringLiteral("/velornupdates.php"));
        const QUrlQuery query(url);
        const auto items = query.queryItems();
        QCOMPARE(items.size(), 5);
        const char* const keys[] = {"version", "platform", "arch", "ver", "mode"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(items[i].first, QLatin1String(keys[i]));
        QCOMPARE(items[0].second, QStringLiteral("1052720"));
        QCOMPARE(items[1].second, QStringLiteral("linux"));
        QVERIFY(!items[2].second.isEmpty());
        QCOMPARE(items[3].second, osVersionString());
        QCOMPARE(items[4].second, QStringLiteral("manual"));
    }

    // The kernel's own release text, read independently of uname().
    void osVersionIsTheKernelRelease() {
        // The kernel release from /proc is compared with osVersionNumbers(); if the file cannot be
        // opened the test is skipped rather than failed.
        QFile release(QStringLiteral("/proc/sys/kernel/osrelease"));
        if (!release.open(QIODevice::ReadOnly))
            QSKIP("no /proc/sys/kernel/osrelease");
        const QString text = QString::fromLatin1(release.readAll()).trimmed();
        // Only the leading dotted run of digits is compared: for "6.1.0-13-amd64" the match is
        // "6.1.0", osVersionNumbers must give 6, 1, 0, and osVersionString must be "6.1.0."
        // followed by the architecture name.
        const auto match = QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)*")).match(text);
        QVERIFY(match.hasMatch());
        QStringList expected;
        for (quint32 number : osVersionNumbers())
            expected << QString::number(number);
        QCOMPARE(expected.join(QLatin1Char('.')), match.captured(0));
        QCOMPARE(osVersionString(), match.captured(0) + QLatin1Char('.') + cpuArchitectureName());
        QVERIFY(!cpuArchitectureName().isEmpty());
    }

    // Codes outside the table, 12 and 0xFFFF here, fall back to "unk".
    void windowsArchitecture_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "x86";
        QTest::newRow("5") << 5 << "ARM";
        QTest::newRow("6") << 6 << "IA64";
        QTest::newRow("9") << 9 << "x64";
        QTest::newRow("10") << 10 << "x32on64";
        QTest::newRow("12 (ARM64) is unknown") << 12 << "unk";
        QTest::newRow("0xFFFF") << 0xFFFF << "unk";
    }

    void windowsArchitecture() {
        QFETCH(int, code);
        QFETCH(QString, name);
        // The code is passed as quint16, so 0xFFFF is the largest value the function can receive.
        QCOMPARE(cpuArchitectureName(quint16(code)), name);
    }

    // Only the 6.2 and 6.3 rows with workstationKnown true take the workstation numbers, giving
    // "N.10.0"; 6.1, 5.1, and 6.2 with the call failed keep the four reported numbers.
    void windowsVersion_data() {
        QTest::addColumn<QVector<quint32>>("reported"); // major, minor, build, platform id
        QTest::addColumn<bool>("workstationKnown");
        QTest::addColumn<QString>("expected");
        using V = QVector<quint32>;
        QTest::newRow("Windows 7 SP1") << V{6, 1, 7601, 2} << true << "6.1.7601.2.x64";
        QTest::newRow("6.2 with workstation 10.0") << V{6, 2, 9200, 2} << true << "N.10.0.x64";
        QTest::newRow("6.3 with workstation 10.0") << V{6, 3, 9600, 2} << true << "N.10.0.x64";
        QTest::newRow("6.2, workstation call failed") << V{6, 2, 9200, 2} << false << "6.2.9200.2.x64";
        QTest::newRow("XP keeps its numbers") << V{5, 1, 2600, 2} << true << "5.1.2600.2.x64";
    }

    void windowsVersion() {
        QFETCH(QVector<quint32>, reported);
        QFETCH(bool, workstationKnown);
        QFETCH(QString, expected);
        // The trailing 10 and 0 are the workstation major and minor; e.g. {6, 2, 9200, 2} with
        // workstationKnown true gives "N.10.0", then windowsVersionString appends ".x64".
        const QVector<quint32> numbers = windowsVersionNumbers(
            reported[0], reported[1], reported[2], reported[3], workstationKnown, 10, 0);
        QCOMPARE(windowsVersionString(numbers, QStringLiteral("x64")), expected);
    }

    // An empty number list still gets the dot before the architecture, giving ".x64".
    void windowsVersionWithoutNumbers() {
        QCOMPARE(windowsVersionString({}, QStringLiteral("x64")), QStringLiteral(".x64"));
    }
};

// QTEST_GUILESS_MAIN builds a main that runs the private slots without a GUI application; the moc
// include supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUpdateQuery)
#include "test_update_query.moc"
