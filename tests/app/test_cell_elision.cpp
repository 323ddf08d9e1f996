// How a cell's text is cut to its column: once, inside the name it holds, keeping the words
// around the name and the name's extension; the name a progress message holds.

#include "cell_elision.h"

#include <QApplication>
#include <QFontMetrics>
#include <QtTest>

namespace {

const QChar kEllipsis(0x2026);

QString longName() {
    QString name = QStringLiteral("IMG_");
    for (int i = 0; name.size() < 216; ++i)
        name += QStringLiteral("long_exposure_%1_").arg(i);
    return name.left(216) + QStringLiteral("0042");
}

} // namespace

class TestCellElision : public QObject {
    Q_OBJECT
private slots:
    // The row's names are its source's and its output's; a status names the one it starts with.
    void nameInMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        const QStringList cr2 = {QStringLiteral("IMG.CR2"), QStringLiteral("IMG.dng")};
        QTest::newRow("output name") << "Done: %1" << "IMG_0001.dng"
                                     << QStringList{"IMG_0001.CR2", "IMG_0001.dng"} << 6 << 12;
        QTest::newRow("name first") << "%1 already exists" << "a.dng" << QStringList{"a.CR2"} << 0 << 5;
        QTest::newRow("source name and its reason")
            << "Could not decode %1" << "IMG.CR2: the file changed while it was converted" << cr2
            << 17 << 7;
        QTest::newRow("output name and its reason")
            << "Could not write %1"
            << "IMG.dng: the disk could not confirm its name; it may not survive a power cut" << cr2
            << 16 << 7;
        QTest::newRow("neither name: the whole argument")
            << "Could not write %1" << "IMG-(1).dng: the disk could not confirm its name" << cr2
            << 16 << 48;
        QTest::newRow("a name holding a colon and a blank")
            << "Could not write %1" << "a: b.dng: the disk could not confirm its name"
            << QStringList{"a: b.CR2", "a: b.dng"} << 16 << 8;
        QTest::newRow("argument only starting like the name")
            << "Could not decode %1" << "IMG.CR2x" << cr2 << 17 << 8;
        QTest::newRow("no name in the message")
            << "Could not allocate memory for decode" << "IMG.CR2" << cr2 << -1 << 0;
        QTest::newRow("empty argument") << "Writing: %1" << "" << cr2 << -1 << 0;
    }
    void nameInMessage() {
        QFETCH(QString, message);
        QFETCH(QString, argument);
        QFETCH(QStringList, names);
        QFETCH(int, start);
        QFETCH(int, length);
        const NameSpan span = nameSpanInMessage(message, argument, names);
        QCOMPARE(span.start, start);
        QCOMPARE(span.length, length);
        if (span.isValid())
            QCOMPARE(message.arg(argument).mid(span.start, span.length), argument.left(length));
    }

    // Each case: the text, its name, the width as the advance of a piece of text, and what the
    // cut keeps at its start and at its end. Every result fits the width, holds one ellipsis
    // and is the text's start, the ellipsis and the text's end (a single cut).
    void cutOnce_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("nameStart");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<QString>("widthOf");
        QTest::addColumn<QString>("keepsStart");
        QTest::addColumn<QString>("keepsEnd");

        const QString name = longName() + QStringLiteral(".dng");
        QTest::newRow("long output name")
            << "Done: " + name << 6 << int(name.size()) << name.left(60) << "Done: IMG_"
            << "0042.dng";
        QTest::newRow("file name with blanks and accents")
            << QString::fromUtf8("holiday photo (1) \xc3\xa9 \xc3\xbc.cr2") << 0 << 25
            << QStringLiteral("holiday photo") << "holi" << ".cr2";
        const QString note = QStringLiteral(" (renamed: another file of this batch is also named "
                                            "x.dng)");
        QTest::newRow("short name, long note: the note is cut")
            << "Done: x-(1).dng" + note << 6 << 9 << "Done: x-(1).dng (renamed: another"
            << "Done: x-(1).dng (renamed" << QString(kEllipsis);
        QTest::newRow("long name and a note: the name is cut")
            << "Done: " + name + note << 6 << int(name.size()) << name.left(120)
            << "Done: IMG_" << "0042.dng" + note;
        const QString reason = QStringLiteral(": black level 4096 is not below the white level 4095");
        QTest::newRow("long source name and its reason")
            << "Could not decode " + longName() + ".CR2" + reason << 17 << int(longName().size()) + 4
            << "Could not decode " + longName().left(20) + reason << "Could not decode IMG_"
            << "0042.CR2" + reason;
        QTest::newRow("no room for the words around the name: cut at the end")
            << "Could not decode " + longName() + ".CR2" + reason << 17 << int(longName().size()) + 4
            << QStringLiteral("Could not decode IMG") << "Could not" << QString(kEllipsis);
        QTest::newRow("no name: cut at the end")
            << QStringLiteral("Could not allocate memory for decode") << -1 << 0
            << QStringLiteral("Could not allocate") << "Could not" << QString(kEllipsis);
    }
    void cutOnce() {
        QFETCH(QString, text);
        QFETCH(int, nameStart);
        QFETCH(int, nameLength);
        QFETCH(QString, widthOf);
        QFETCH(QString, keepsStart);
        QFETCH(QString, keepsEnd);
        const QFontMetrics metrics(QApplication::font());
        const int width = metrics.horizontalAdvance(widthOf);
        QVERIFY(metrics.horizontalAdvance(text) > width);
        const QString cut = elideCellText(text, NameSpan{nameStart, nameLength}, metrics, width);
        QVERIFY2(metrics.horizontalAdvance(cut) <= width, qPrintable(cut));
        QCOMPARE(cut.count(kEllipsis), 1);
        QVERIFY2(cut.startsWith(keepsStart), qPrintable(cut));
        QVERIFY2(cut.endsWith(keepsEnd), qPrintable(cut));
        const int at = cut.indexOf(kEllipsis);
        QVERIFY2(text.startsWith(cut.left(at)) && text.endsWith(cut.mid(at + 1)), qPrintable(cut));
        // The cut uses its room: another character would not have fitted.
        QVERIFY2(metrics.horizontalAdvance(cut) > width - 2 * metrics.maxWidth(), qPrintable(cut));
    }

    void fittingTextStaysWhole() {
        const QFontMetrics metrics(QApplication::font());
        const QString text = QStringLiteral("Done: IMG_0001.dng");
        const int width = metrics.horizontalAdvance(text);
        QCOMPARE(elideCellText(text, NameSpan{6, 12}, metrics, width), text);
        QCOMPARE(elideCellText(text, NameSpan(), metrics, width), text);
        QCOMPARE(elideName(QStringLiteral("IMG_0001.dng"), metrics, width), QStringLiteral("IMG_0001.dng"));
    }

    // A letter with its accent (e and a combining acute) is kept or dropped as one; the
    // extension stays however narrow the name gets, while the width holds it.
    void nameCutKeepsLettersAndExtension() {
        const QFontMetrics metrics(QApplication::font());
        QString stem;
        for (int i = 0; i < 30; ++i)
            stem += QStringLiteral("e") + QChar(0x0301);
        const QString name = stem + QStringLiteral(".cr2");
        for (int letters = 1; letters < 12; ++letters) {
            const int width = metrics.horizontalAdvance(stem.left(2 * letters) + kEllipsis + ".cr2");
            const QString cut = elideName(name, metrics, width);
            QVERIFY2(cut.endsWith(QStringLiteral(".cr2")), qPrintable(cut));
            QCOMPARE(cut.count(kEllipsis), 1);
            const int at = cut.indexOf(kEllipsis);
            // Whole letters on both sides: an even count of characters before and after.
            QVERIFY2(at > 0 && at % 2 == 0, qPrintable(cut));
            QVERIFY2((cut.size() - at - 1 - 4) % 2 == 0, qPrintable(cut));
            QVERIFY(!cut.at(at + 1).isMark());
            QVERIFY(metrics.horizontalAdvance(cut) <= width);
        }
    }
};

QTEST_MAIN(TestCellElision)

#include "test_cell_elision.moc"
