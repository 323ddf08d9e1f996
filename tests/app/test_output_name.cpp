// The output-name template: tokens and free text of one part, whole names with their sequence
// count, the sample name, the validator, restoring saved parts and the mirror-folder helpers.

#include "filename_part.h"
#include "output_name.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Shot time shared by the date rows: day 07, month 03, year 2015, so ddMM gives "0703", YYMMdd
// "150307" and YYYYMMdd "20150307"; none of the expected names shows the time of day.
const QDateTime kShot(QDate(2015, 3, 7), QTime(14, 5, 9));

// "#n" selects entry n; "~text" selects nothing and types text; "" leaves the box fresh.
void applyPart(QComboBox* box, const QString& how) {
    // "#10" reads the digits after the sign, so it selects entry 10; an empty string matches
    // neither branch and leaves the box as constructed.
    if (how.startsWith(QLatin1Char('#')))
        box->setCurrentIndex(how.mid(1).toInt());
    else if (how.startsWith(QLatin1Char('~')))
        box->setEditText(how.mid(1));
}

// The main window's name widgets as it builds them: the first part starts on "  Filename".
struct NameGroup {
    // Declared before w, so it exists when the constructor body creates the widgets with it as
    // parent; by Qt parent ownership, destroying it deletes them.
    QWidget window;
    OutputNameWidgets w;
    NameGroup() {
        // Taken by reference so each new part is stored in the array itself.
        for (auto& part : w.filenameParts)
            part = new Orvane_FilenamePart(&window);
        // The tests that follow read this entry back as the text "  Filename", with two leading
        // blanks.
        w.filenameParts[0]->setCurrentIndex(kPartName);
        w.extensionCombo = new QComboBox(&window);
        // composeName's "extension" column is an index into these two items: 0 gives ".dng", 1
        // gives ".DNG".
        w.extensionCombo->addItems({QStringLiteral(".dng"), QStringLiteral(".DNG")});
        w.startSeqSpin = new QSpinBox(&window);
        w.startSeqSpin->setRange(0, 9999);
        w.startSeqLabel = new QLabel(QStringLiteral("Start seq."), &window);
        w.sampleNameLabel = new QLabel(&window);
    }
};

} // namespace

// Each test slot builds its own widgets, so no state carries from one row to the next.
class TestOutputName : public QObject {
    Q_OBJECT
private slots:
    // A fresh part holds 17 entries; only rows 0, 4 and 8 carry data under Qt::UserRole - 1, the
    // role a standard item model keeps item flags in, and that data is 0, so these headers cannot
    // be picked.
    void freshPart() {
        Orvane_FilenamePart box;
        QCOMPARE(box.count(), 17);
        QCOMPARE(box.currentIndex(), 0);
        // Index 0 is the source header, yet the edit text starts empty.
        QCOMPARE(box.currentText(), QString());
        QVERIFY(box.isEditable());
        QCOMPARE(box.validator(), static_cast<const QValidator*>(box.folderValidator()));
        for (int i = 0; i < box.count(); ++i) {
            QCOMPARE(box.itemText(i), filenamePartItems().at(i));
            const bool header = (i == 0 || i == 4 || i == 8);
            QCOMPARE(box.itemData(i, Qt::UserRole - 1).isValid(), header);
            if (header)
                QCOMPARE(box.itemData(i, Qt::UserRole - 1).toInt(), 0);
        }
    }

    // Entries 1–3 are name casings, 5–7 are sequence widths and 9–16 are date forms; the headers
    // 0, 4 and 8 give nothing and do not use the sequence.
    void partText_data() {
        QTest::addColumn<QString>("how");
        // A null string skips the edit, while "" is not null, so the "selected then cleared" row
        // still clears the text.
        QTest::addColumn<QString>("editAfter"); // null: no edit after selecting
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("usesSequence");

        const QString none;
        QTest::newRow("source header") << "#0" << none << kShot << 7 << "" << false;
        QTest::newRow("Filename") << "#1" << none << kShot << 7 << "Img_0042" << false;
        QTest::newRow("FILENAME") << "#2" << none << kShot << 7 << "IMG_0042" << false;
        QTest::newRow("filename") << "#3" << none << kShot << 7 << "img_0042" << false;
        QTest::newRow("sequence header") << "#4" << none << kShot << 7 << "" << false;
        QTest::newRow("2 digit") << "#5" << none << kShot << 7 << "07" << true;
        QTest::newRow("3 digit") << "#6" << none << kShot << 7 << "007" << true;
        QTest::newRow("4 digit") << "#7" << none << kShot << 7 << "0007" << true;
        QTest::newRow("date header") << "#8" << none << kShot << 7 << "" << false;
        QTest::newRow("ddMM") << "#9" << none << kShot << 7 << "0703" << false;
        QTest::newRow("MMdd") << "#10" << none << kShot << 7 << "0307" << false;
        QTest::newRow("ddMMYY") << "#11" << none << kShot << 7 << "070315" << false;
        QTest::newRow("MMddYY") << "#12" << none << kShot << 7 << "030715" << false;
        QTest::newRow("ddMMYYYY") << "#13" << none << kShot << 7 << "07032015" << false;
        QTest::newRow("MMddYYYY") << "#14" << none << kShot << 7 << "03072015" << false;
        QTest::newRow("YYMMdd") << "#15" << none << kShot << 7 << "150307" << false;
        QTest::newRow("YYYYMMdd") << "#16" << none << kShot << 7 << "20150307" << false;

        // The width only pads: 123 under "2 digit" stays "123" and is not cut.
        QTest::newRow("2 digit keeps 123") << "#5" << none << kShot << 123 << "123" << true;
        QTest::newRow("4 digit keeps 12345") << "#7" << none << kShot << 12345 << "12345" << true;
        QTest::newRow("3 digit of 0") << "#6" << none << kShot << 0 << "000" << true;
        // A date part with no date yields an empty string.
        QTest::newRow("null date ddMM") << "#9" << none << QDateTime() << 7 << "" << false;
        QTest::newRow("null date YYYYMMdd") << "#16" << none << QDateTime() << 7 << "" << false;

        QTest::newRow("fresh box") << "" << none << kShot << 7 << "" << false;
        QTest::newRow("typed underscore") << "~_" << none << kShot << 7 << "_" << false;
        QTest::newRow("typed free text") << "~Trip-" << none << kShot << 7 << "Trip-" << false;
        // Typed text equal to another entry than the current one is free text, as typed.
        QTest::newRow("typed entry text, other index")
            << "~  3 digit" << none << kShot << 7 << "  3 digit" << false;
        // Retyping exactly the selected entry's text keeps the token; any other text, even another
        // entry's text, becomes free text as typed.
        QTest::newRow("selected then retyped identically")
            << "#6" << "  3 digit" << kShot << 7 << "007" << true;
        QTest::newRow("selected then edited")
            << "#6" << "  3 digits" << kShot << 7 << "  3 digits" << false;
        QTest::newRow("selected, then another entry's text")
            << "#2" << "  filename" << kShot << 7 << "  filename" << false;
        QTest::newRow("selected then cleared") << "#1" << "" << kShot << 7 << "" << false;
    }

    void partText() {
        QFETCH(QString, how);
        QFETCH(QString, editAfter);
        QFETCH(QDateTime, date);
        QFETCH(int, sequence);
        QFETCH(QString, expected);
        QFETCH(bool, usesSequence);

        Orvane_FilenamePart box;
        applyPart(&box, how);
        if (!editAfter.isNull())
            box.setEditText(editAfter);
        // Starts as the opposite of the expected flag, so a passing compare proves
        // filenamePartText wrote it.
        bool uses = !usesSequence;
        QCOMPARE(filenamePartText(&box, QStringLiteral("Img_0042"), date, sequence, uses),
                 expected);
        QCOMPARE(uses, usesSequence);
    }

    // sequenceParts counts the parts that took the number; all of them format the same value, so
    // 42 gives "42" under 2 digits and "0042" under 4.
    void composeName_data() {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<int>("extension");
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("sequenceParts");

        QTest::newRow("upper, underscore, 3 digit")
            << QStringList{"#2", "~_", "#6"} << 0 << "img_0042" << kShot << 7
            << "IMG_0042_007.dng" << 1;
        QTest::newRow("two sequence parts share the number")
            << QStringList{"#5", "~-", "#7"} << 1 << "x" << kShot << 42 << "42-0042.DNG" << 2;
        QTest::newRow("three sequence parts")
            << QStringList{"#5", "#6", "#7"} << 0 << "x" << kShot << 3 << "030030003.dng" << 3;
        QTest::newRow("date and name")
            << QStringList{"#16", "~_", "#1"} << 0 << "DSC_1" << kShot << 0
            << "20150307_DSC_1.dng" << 0;
        QTest::newRow("null date leaves its part empty")
            << QStringList{"#1", "~_", "#13"} << 0 << "DSC_1" << QDateTime() << 0
            << "DSC_1_.dng" << 0;
        // A header and two fresh boxes contribute nothing, leaving only the chosen extension.
        QTest::newRow("nothing but the extension")
            << QStringList{"#0", "", ""} << 1 << "DSC_1" << kShot << 0 << ".DNG" << 0;
    }

    void composeName() {
        QFETCH(QStringList, parts);
        QFETCH(int, extension);
        QFETCH(QString, baseName);
        QFETCH(QDateTime, date);
        QFETCH(int, sequence);
        QFETCH(QString, expected);
        QFETCH(int, sequenceParts);

        NameGroup group;
        for (int i = 0; i < 3; ++i)
            applyPart(group.w.filenameParts[i], parts.at(i));
        group.w.extensionCombo->setCurrentIndex(extension);
        // Starts at -1, so an expected 0 proves the count was written.
        int count = -1;
        QCOMPARE(composeOutputName(group.w, baseName, date, sequence, count), expected);
        QCOMPARE(count, sequenceParts);
    }

    // The sample label uses the base name "DSC0123" with kShot as its date. The start-sequence
    // spin box and its label are enabled only while some part uses the sequence.
    void sampleName() {
        NameGroup group;
        // A fresh installation: no saved parts.
        for (int i = 0; i < 3; ++i)
            setFilenamePartValue(group.w.filenameParts[i], QString(), false, i == 0);
        filenameGenerationChanged(group.w, kShot);
        QCOMPARE(group.w.sampleNameLabel->text(), QStringLiteral("DSC0123.dng"));
        QCOMPARE(group.w.filenameParts[0]->currentText(), QStringLiteral("  Filename"));
        QCOMPARE(group.w.filenameParts[1]->currentText(), QString());
        QCOMPARE(group.w.filenameParts[2]->currentText(), QString());
        QVERIFY(!group.w.startSeqSpin->isEnabled());
        QVERIFY(!group.w.startSeqLabel->isEnabled());

        // Start 12 under 3 digits gives "012". The third part gives "20150307", so the label reads
        // "DSC0123" + "012" + "20150307" + ".DNG".
        group.w.startSeqSpin->setValue(12);
        group.w.filenameParts[1]->setCurrentIndex(kPartSequence3);
        group.w.filenameParts[2]->setCurrentIndex(kPartDateFirst + 7);
        group.w.extensionCombo->setCurrentIndex(1);
        filenameGenerationChanged(group.w, kShot);
        QCOMPARE(group.w.sampleNameLabel->text(), QStringLiteral("DSC012301220150307.DNG"));
        QVERIFY(group.w.startSeqSpin->isEnabled());
        QVERIFY(group.w.startSeqLabel->isEnabled());

        // Typing over the sequence part turns it into free text "_", so no part uses the sequence
        // and the spin box is disabled again.
        group.w.filenameParts[1]->setEditText(QStringLiteral("_"));
        filenameGenerationChanged(group.w, kShot);
        QCOMPARE(group.w.sampleNameLabel->text(), QStringLiteral("DSC0123_20150307.DNG"));
        QVERIFY(!group.w.startSeqSpin->isEnabled());
    }

    // Input with a forbidden character is Invalid, with the position moved to the first such
    // character; validate leaves the text as it was, and fixup removes every forbidden character.
    void validate_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("position"); // -1: left unchanged
        QTest::addColumn<QString>("fixedUp");

        QTest::newRow("plain") << "Trip_2015 (1).x" << int(QValidator::Acceptable) << -1
                               << "Trip_2015 (1).x";
        QTest::newRow("empty") << "" << int(QValidator::Acceptable) << -1 << "";
        const QString forbidden = QStringLiteral("\\/|:><?\"*");
        // Each character sits at index 2 of "ab?c"-shaped input, hence position 2 and "abc" after
        // fixup.
        for (const QChar c : forbidden)
            QTest::addRow("refuses %c", c.toLatin1())
                << QStringLiteral("ab%1c").arg(c) << int(QValidator::Invalid) << 2 << "abc";
        QTest::newRow("first of several") << "a?b:c*" << int(QValidator::Invalid) << 1 << "abc";
        // The first character is already forbidden, so the position is 0 and fixup leaves nothing.
        QTest::newRow("only forbidden") << forbidden << int(QValidator::Invalid) << 0 << "";
    }

    void validate() {
        QFETCH(QString, input);
        QFETCH(int, state);
        QFETCH(int, position);
        QFETCH(QString, fixedUp);

        Orvane_FolderValidator validator;
        QString text = input;
        // 99 acts as a marker: for Acceptable rows the validator must not touch the position.
        int pos = 99;
        QCOMPARE(int(validator.validate(text, pos)), state);
        QCOMPARE(pos, position < 0 ? 99 : position);
        QCOMPARE(text, input);
        validator.fixup(text);
        QCOMPARE(text, fixedUp);
    }

    // The box is shown and focused so the keys go through its line edit as typing would; each
    // forbidden key is refused, leaving only the letters.
    void typingRefusesForbiddenCharacters() {
        Orvane_FilenamePart box;
        box.show();
        box.lineEdit()->setFocus();
        QTest::keyClicks(box.lineEdit(), QStringLiteral("a:b?c/d"));
        QCOMPARE(box.currentText(), QStringLiteral("abcd"));
    }

    // A saved value restores a token only when it equals an entry's text exactly, including the
    // two leading blanks. An empty value sends the first box to "  Filename", clears another box
    // when the key existed, and leaves it untouched when it did not.
    void restore_data() {
        QTest::addColumn<QString>("before"); // as for applyPart
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("keyExisted");
        QTest::addColumn<bool>("isFirst");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("produces");

        // The "  4 digit" token with sequence 5 gives "0005".
        QTest::newRow("token") << "" << "  4 digit" << true << false << 7 << "  4 digit" << "0005";
        QTest::newRow("disabled header") << "" << "-- EXIF date" << true << false << 8
                                         << "-- EXIF date" << "";
        QTest::newRow("header already current")
            << "" << "-- Source filename" << true << false << 0 << "-- Source filename" << "";
        QTest::newRow("free text") << "" << "_v2" << true << false << 0 << "_v2" << "_v2";
        QTest::newRow("entry text needs both blanks")
            << "" << "Filename" << true << true << 0 << "Filename" << "Filename";
        QTest::newRow("empty first, key existed")
            << "~old" << "" << true << true << 1 << "  Filename" << "dsc_7";
        QTest::newRow("empty first, no key") << "" << "" << false << true << 1 << "  Filename"
                                             << "dsc_7";
        QTest::newRow("empty other, key existed")
            << "~old" << "" << true << false << 0 << "" << "";
        QTest::newRow("empty other, no key: unchanged")
            << "~old" << "" << false << false << 0 << "old" << "old";
        // Slashes, backslashes and colons are dropped but dots kept: "../x:\y" becomes "..xy",
        // kept as free text.
        QTest::newRow("separators stripped") << "" << "../x:\\y" << true << false << 0 << "..xy"
                                             << "..xy";
        // "//" strips to nothing, so the first box falls back to "  Filename" like an empty value.
        QTest::newRow("nothing left, first box")
            << "" << "//" << true << true << 1 << "  Filename" << "dsc_7";
        QTest::newRow("empty other, no key, token kept")
            << "#6" << "" << false << false << 6 << "  3 digit" << "005";
    }

    void restore() {
        QFETCH(QString, before);
        QFETCH(QString, value);
        QFETCH(bool, keyExisted);
        QFETCH(bool, isFirst);
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QString, produces);

        Orvane_FilenamePart box;
        applyPart(&box, before);
        setFilenamePartValue(&box, value, keyExisted, isFirst);
        QCOMPARE(box.currentIndex(), index);
        QCOMPARE(box.currentText(), text);
        bool uses = false;
        // Every row is read back with base "dsc_7" and sequence 5, so the "produces" column shows
        // what the restored part yields.
        QCOMPARE(filenamePartText(&box, QStringLiteral("dsc_7"), kShot, 5, uses), produces);
    }

    // Gives the folder's segments below the root, and an empty list when the folder is the root, a
    // sibling or above it. Dot segments are resolved first, and whole segments are compared, so
    // "/Photo" is not a parent of "/Photos/x".
    void relativeFolders_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QStringList>("expected");

        const QStringList none;
        QTest::newRow("case differs, insensitive")
            << "/Photos" << "/photos/2015/Trip" << false << QStringList{"2015", "Trip"};
        QTest::newRow("case differs, sensitive: not below")
            << "/Photos" << "/photos/2015/Trip" << true << none;
        QTest::newRow("below, sensitive")
            << "/Photos" << "/Photos/2015/Trip" << true << QStringList{"2015", "Trip"};
        QTest::newRow("root itself") << "/Photos" << "/Photos" << true << none;
        QTest::newRow("root with trailing slash")
            << "/Photos/" << "/Photos/2015" << true << QStringList{"2015"};
        QTest::newRow("dot segments") << "/Photos" << "/Photos/./2015/../2016/Day 1" << true
                                      << QStringList{"2016", "Day 1"};
        QTest::newRow("sibling folder") << "/Photos" << "/Other/2015" << true << none;
        QTest::newRow("name prefix is not a parent") << "/Photo" << "/Photos/x" << true << none;
        QTest::newRow("folder above root") << "/Photos/2015" << "/Photos" << true << none;
        QTest::newRow("top of the file system as root")
            << "/" << "/a/b" << true << QStringList{"a", "b"};
        QTest::newRow("relative paths") << "in" << "in/a/b" << true << QStringList{"a", "b"};
    }

    void relativeFolders() {
        QFETCH(QString, root);
        QFETCH(QString, folder);
        QFETCH(bool, caseSensitive);
        QFETCH(QStringList, expected);
        const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        QCOMPARE(relativeFolderParts(QDir(root), QDir(folder), cs), expected);
    }

    // Here real folders are used, with the two-argument call taking its default letter-case
    // handling.
    void relativeFoldersOnDisk() {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        QDir root(temp.path());
        QVERIFY(root.mkpath(QStringLiteral("In/2015/Trip")));
        const QDir in(root.filePath(QStringLiteral("In")));
        const QDir trip(root.filePath(QStringLiteral("In/2015/Trip")));
        QCOMPARE(relativeFolderParts(in, trip), (QStringList{"2015", "Trip"}));
        QCOMPARE(relativeFolderParts(trip, in), QStringList());
        // Linux file names differ by case, so "in" is another folder than "In".
        const QDir lower(root.filePath(QStringLiteral("in")));
        // "in" holds Trip below it only where fileNameCaseSensitivity reports case-insensitive
        // names.
        QCOMPARE(relativeFolderParts(lower, trip).isEmpty(),
                 fileNameCaseSensitivity() == Qt::CaseSensitive);

        const QDir out(root.filePath(QStringLiteral("Out")));
        // The relative parts are appended under "Out", which is never created: only paths are
        // joined. An empty list gives Out's absolute path.
        QCOMPARE(joinUnderDir(out, relativeFolderParts(in, trip)),
                 root.filePath(QStringLiteral("Out/2015/Trip")));
        QCOMPARE(joinUnderDir(out, {}), out.absolutePath());
    }
};

// QTEST_MAIN rather than the GUI-less form, since these tests create combo boxes, labels and spin
// boxes that need a widget application.
QTEST_MAIN(TestOutputName)
#include "test_output_name.moc"
