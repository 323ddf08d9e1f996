// The user manual: the PDF built beside the program reads back in a PDF reader (poppler's
// pdfinfo and pdftotext) with every heading of its text and the command-line tools last; the text
// names the program's own window, preference, status and progress texts, its settings file, its
// limits and its update schedule, so it cannot drift from them unnoticed; F1 and Help > PDF Manual
// hand the built PDF to the URL opener. Settings live in a temporary folder.

#include "analyze_window.h"
#include "files_list.h"
#include "main_window.h"
#include "manual_document.h"
#include "menu_table.h"
#include "orvane_settings.h"
#include "orvane_updates.h"
#include "prefs_dialog.h"
#include "prefs_record.h"
#include "progress_codes.h"
#include "update_schedule.h"
#include "update_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

const QString kManualSource = QStringLiteral(ORVANE_MANUAL_SOURCE);
const QString kManualPdf = QStringLiteral(ORVANE_MANUAL_PDF);

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Every run of white space as one blank, so that line and page breaks do not matter.
QString flattened(const QString& text) {
    return text.simplified();
}

// The headings of the Markdown text, without their "#" marks.
QStringList headings(const QString& markdown) {
    QStringList found;
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+(.+)$"),
                                            QRegularExpression::MultilineOption);
    auto match = heading.globalMatch(markdown);
    while (match.hasNext())
        found << match.next().captured(1).trimmed();
    return found;
}

// Output of a poppler tool, or a null string when it cannot run.
QString runTool(const QString& tool, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return QString();
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("(%1 failed: %2)")
            .arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What a user reads on a widget: a button's or box's text without its shortcut mark, a combo
// box's entries, a group's title, a plain label's text. Rich-text labels and the labels in
// `skip` (they show paths or names that depend on the input) are left out.
QStringList shownTexts(QWidget* root, const QList<QWidget*>& skip = {}) {
    QStringList texts;
    auto add = [&texts](QString text) {
        text.remove(QLatin1Char('&'));
        text = text.trimmed();
        if (text.startsWith(QLatin1String("-- ")))
            text = text.mid(3);
        if (text.size() > 1 && !texts.contains(text))
            texts << text;
    };
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        add(button->text());
    for (QGroupBox* group : root->findChildren<QGroupBox*>())
        add(group->title());
    for (QComboBox* combo : root->findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i)
            add(combo->itemText(i));
    for (QSpinBox* spin : root->findChildren<QSpinBox*>())
        add(spin->prefix());
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            add(tabs->tabText(i));
    for (QLabel* label : root->findChildren<QLabel*>())
        if (!skip.contains(label) && !dynamic_cast<ElidedLabel*>(label) &&
            !Qt::mightBeRichText(label->text()))
            add(label->text());
    return texts;
}

struct Recorders {
    QList<QUrl> opened;
    QStringList warnings;
};

std::unique_ptr<Orvane_MainWindow> recordedWindow(Recorders& recorders) {
    auto window = std::make_unique<Orvane_MainWindow>(false);
    window->urlOpener = [&recorders](const QUrl& url) {
        recorders.opened << url;
        return true;
    };
    window->warningShower = [&recorders](QWidget*, const QString& title, const QString&) {
        recorders.warnings << title;
    };
    return window;
}

} // namespace

class TestManual : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        // No background update check while the windows of these tests exist.
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        QVERIFY2(!readText(kManualSource).isEmpty(), qPrintable(kManualSource));
    }

    void pdfReadsBack() {
        QVERIFY2(QFileInfo(kManualPdf).size() > 0, qPrintable(kManualPdf));
        const QString info = runTool(QStringLiteral("pdfinfo"), {kManualPdf});
        const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"),
                                                                  QStringLiteral("UTF-8"),
                                                                  kManualPdf, QStringLiteral("-")});
        if (info.isNull() || text.isNull())
            QSKIP("pdfinfo or pdftotext is missing (Debian package poppler-utils)");

        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Title:\\s+Orvane Manual$"),
                                                  QRegularExpression::MultilineOption)),
                 qPrintable(info));
        const QRegularExpressionMatch pages =
            QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                               QRegularExpression::MultilineOption)
                .match(info);
        QVERIFY2(pages.hasMatch(), qPrintable(info));
        QVERIFY2(pages.captured(1).toInt() >= 3, qPrintable(info));

        const QStringList expected = headings(readText(kManualSource));
        // The main sections, so that a lost part of the text is noticed even with its heading.
        for (const char* section :
             {"Orvane Manual", "Working with Orvane", "The main window", "The analyze window",
              "Analysis statuses", "Progress texts", "When a file is not converted",
              "Crop margins that leave no picture", "Black level at or above the white level",
              "A file that changes while it is converted", "Why a file could not be written",
              "Preferences", "Where the settings live", "Resetting the settings", "Update checks",
              "Without a network connection", "The Help menu", "Appendix: command-line tools",
              "convertone", "rawdump"})
            QVERIFY2(expected.contains(QLatin1String(section)), section);
        // Compatibility normalisation undoes the typesetter's ligatures ("fi" drawn as one glyph).
        const QString read = flattened(text.normalized(QString::NormalizationForm_KC));
        for (const QString& heading : expected)
            QVERIFY2(read.contains(heading), qPrintable(QStringLiteral("heading: ") + heading));
        // The command-line tools come last, after everything a photographer reads.
        const int appendix = read.indexOf(QStringLiteral("Appendix: command-line tools"));
        QVERIFY(appendix > read.indexOf(QStringLiteral("The Help menu")));
        QVERIFY(appendix > read.indexOf(QStringLiteral("Without a network connection")));
        QVERIFY(read.indexOf(QStringLiteral("--flags HEX")) > appendix);
        // The last lines of the text made it onto the last page.
        QVERIFY(read.contains(QStringLiteral("when its picture cannot be decoded")));
    }

    // The manual's text (as typeset, without Markdown marks) names what the program shows.
    void namesTheProgramsTexts_data() {
        QTest::addColumn<QStringList>("texts");

        QStringList statuses;
        for (auto it = Orvane_FilesList::analyzeStatusTexts().cbegin();
             it != Orvane_FilesList::analyzeStatusTexts().cend(); ++it)
            if (it.key() != StatusOpened) // never shown: replaced before a row is reported
                statuses << it.value();
        QTest::newRow("analysis statuses") << statuses;

        QStringList progress;
        for (const QString& message : processingMessages)
            for (const QString& part : message.split(QStringLiteral("%1"), Qt::SkipEmptyParts))
                if (!part.trimmed().isEmpty())
                    progress << part.trimmed();
        QTest::newRow("progress texts") << progress;

        QStringList columns = Orvane_FilesList::columnTitles().values();
        QTest::newRow("analyze window columns") << columns;

        Orvane_PrefsDialog dialog(16, nullptr);
        QTest::newRow("preferences dialog") << shownTexts(&dialog);

        Recorders recorders;
        const std::unique_ptr<Orvane_MainWindow> window = recordedWindow(recorders);
        QTest::newRow("main window")
            << shownTexts(window->centralWidget(), {window->sampleNameLabel});
        QTest::newRow("analyze window") << shownTexts(window->analyzeWindow);

        // The settings file as the store names it, below the user's configuration folder.
        const QString settingsFile =
            QDir(m_home.path()).relativeFilePath(Orvane_Settings().fileName());
        QTest::newRow("settings file") << QStringList{QStringLiteral("~/.config/") + settingsFile};

        QStringList limits;
        for (const char* key : {"DefaultCropLeftMargin", "BlackLevelOverrideValue"}) {
            const IntPreference* entry = PrefsRecord::intPreference(QLatin1String(key));
            limits << QStringLiteral("%1 to %2").arg(entry->lowest).arg(entry->highest);
        }
        limits << processingMessages.value(ProgressCouldNotDecode)
                      .arg(sourceChangedArgument(QStringLiteral("FILE")));
        QTest::newRow("limits and failures") << limits;

        QTest::newRow("update checks")
            << QStringList{QStringLiteral("once, %1 seconds after the start")
                               .arg(kFirstRunCheckDelayMs / 1000),
                           QStringLiteral("within %1 seconds")
                               .arg(Orvane_updates::kDefaultTransferTimeoutMs / 1000),
                           QStringLiteral("after %1 hour").arg(kFirstRetryDelaySeconds / 3600),
                           failedCheckLabel(UpdateFailure::NoAnswer, QString())};

        QStringList menus = menuNames();
        for (const MenuActionRow& row : menuActionTable())
            menus << QString::fromUtf8(row.title);
        QTest::newRow("menus") << menus;
    }
    void namesTheProgramsTexts() {
        QFETCH(QStringList, texts);
        QVERIFY(!texts.isEmpty());
        const std::unique_ptr<QTextDocument> document = manualDocument(readText(kManualSource));
        const QString manual = flattened(document->toPlainText());
        QStringList missing;
        for (const QString& text : texts)
            if (!manual.contains(flattened(text)))
                missing << text;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the manual: \"%1\"")
                                                   .arg(missing.join(QStringLiteral("\", \"")))));
    }

    // F1 and the menu entry open the PDF that the build put beside the program.
    void helpOpensTheBuiltManual() {
        Recorders recorders;
        const std::unique_ptr<Orvane_MainWindow> window = recordedWindow(recorders);
        window->programFolder = QFileInfo(kManualPdf).absolutePath();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        QTest::keyClick(window.get(), Qt::Key_F1);
        const QUrl manual = QUrl::fromLocalFile(kManualPdf);
        QCOMPARE(recorders.opened, QList<QUrl>{manual});

        QAction* entry = nullptr;
        for (QAction* action : window->menus.at(1)->actions())
            if (action->text() == QLatin1String("PDF Manual"))
                entry = action;
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(recorders.opened, (QList<QUrl>{manual, manual}));
        QVERIFY(recorders.warnings.isEmpty());
        QVERIFY(QFileInfo(recorders.opened.first().toLocalFile()).isReadable());
    }
};

QTEST_MAIN(TestManual)
#include "test_manual.moc"
