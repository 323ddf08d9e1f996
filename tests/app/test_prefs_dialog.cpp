// The preferences dialog: record to widgets and back against a settings file in a temporary
// folder, the clamps of the thread preferences, out-of-range indices, Restore Defaults, the
// fields that follow their check box or list, the wheel over fields of a scrolling page, the size
// and place kept across a hide and show, and OK/Cancel.

#include "orvane_settings.h"
#include "prefs_dialog.h"
#include "prefs_record.h"
#include "style_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>
#include <QTimer>
#include <QtTest>

#include <algorithm>

// Every slot builds its own dialog, and init clears the settings store before each test function
// and each data row, so no slot relies on the order in which the slots run.
class TestPrefsDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // The machine's thread count, reported by Qt, which caps the worker limit together with the
    // hard limit passed to the dialog.
    static int ideal() { return QThread::idealThreadCount(); }

private slots:
    // Runs once before all tests: both the native and the INI user-scope settings paths are
    // pointed into the temporary folder, so every Orvane_Settings read and write lands there
    // instead of in the user's own settings.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        // Guards the redirection: if the store resolved outside the temporary folder, the later
        // clear() and setValue() calls would touch real settings.
        QVERIFY(QFileInfo(Orvane_Settings().fileName()).absoluteFilePath().startsWith(m_home.path()));
    }

    // Runs before every test function and every data row, so keys saved by one case (round trip,
    // out-of-range rows) cannot leak into the next.
    void init() { Orvane_Settings().clear(); }

    void tabsAndTexts() {
        // A hard limit of 16 here only matters for the thread fields; the texts and defaults
        // checked below do not depend on it.
        Orvane_PrefsDialog dialog(16, nullptr);
        QCOMPARE(dialog.tabs->count(), 3);
        QCOMPARE(dialog.tabs->tabText(0), QStringLiteral("Output DNG settings"));
        QCOMPARE(dialog.tabs->tabText(1), QStringLiteral("Input files"));
        QCOMPARE(dialog.tabs->tabText(2), QStringLiteral("Other"));
        // The dialog must not carry the context-help "?" button in its title bar.
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        // Seven entries, indexes 0 to 6; the out-of-range rows below rely on index 7 being one
        // past this list.
        QCOMPARE(dialog.updatesCombo->count(), 7);
        QCOMPARE(dialog.updatesCombo->itemText(4), QStringLiteral("Every 2 weeks"));
        QCOMPARE(dialog.previewCombo->itemText(2), QStringLiteral("Convert to Monochrome JPEG"));
        QCOMPARE(dialog.cropSpins[2]->prefix(), QStringLiteral("Bottom: "));
        QCOMPARE(dialog.cropSpins[3]->maximum(), 1024);
        QCOMPARE(dialog.cropSpins[3]->singleStep(), 4);
        QCOMPARE(dialog.fontSizeSpin->suffix(), QStringLiteral(" pt"));
        QCOMPARE(dialog.blackOverrideSpin->maximum(), 4096);
        QVERIFY(dialog.buttons->button(QDialogButtonBox::RestoreDefaults));
        // Built showing the defaults.
        QCOMPARE(dialog.extensionsEdit->text(), QStringLiteral("*.ARW *.CR2 *.NEF *.PEF *.DNG *.RAF"));
        // The dialog is checked before any fromRecord call, so index 3 is what a fresh record
        // holds for UpdatesCheckFrequency.
        QCOMPARE(dialog.updatesCombo->currentIndex(), 3);
        QVERIFY(dialog.subtractBlackBox->isChecked());
    }

    void workerLimits_data() {
        QTest::addColumn<int>("hardLimit");
        QTest::newRow("16") << 16;
        QTest::newRow("1") << 1;
        QTest::newRow("0") << 0;
        QTest::newRow("negative") << -4;
        QTest::newRow("64") << 64;
    }
    void workerLimits() {
        QFETCH(int, hardLimit);
        // Worked example on an 8-thread machine: hard limit 64 gives min(64, 8) = 8; hard limit -4
        // gives min(-4, 8) = -4, raised by max to 1; 0 also becomes 1, so the limit is never below
        // one worker.
        const int expected = std::max(1, std::min(hardLimit, ideal()));
        Orvane_PrefsDialog dialog(hardLimit, nullptr);
        QCOMPARE(dialog.maxWorkers(), expected);
        QCOMPARE(dialog.workerCountSpin->minimum(), 1);
        QCOMPARE(dialog.workerCountSpin->maximum(), expected);
        // The compression spin has a second cap of 8: with an effective limit of 16 its maximum is
        // 8, with a limit of 3 it is 3.
        QCOMPARE(dialog.compressThreadsSpin->maximum(), std::min(expected, 8));
        // OK stores the effective limit even when nothing was changed.
        const PrefsRecord record = dialog.toRecord();
        // The stored limit is the effective one, not the argument: passing 64 on an 8-thread
        // machine records 8, and passing -4 records 1.
        QCOMPARE(record.intValue(QStringLiteral("HardThreadsLimit")), expected);
        QVERIFY(record.intValue(QStringLiteral("ThreadCount")) <= expected);
        QVERIFY(record.intValue(QStringLiteral("DNGCompressThreadCount")) <= expected);
    }

    // Every key survives store -> record -> dialog -> record -> store.
    void roundTripThroughStore() {
        {
            // Every value written differs from its default where it can, so a key the dialog
            // ignored would come back different; each store lives in its own block, apart from the
            // one that reads.
            Orvane_Settings store;
            store.setValue("UpdatesCheckFrequency", 6);
            store.setValue("DebugLog", 2);
            store.setValue("DNGCompression", 1);
            store.setValue("DNGFormat", 1);
            store.setValue("PreviewFormat", 2);
            store.setValue("EqualizationMode", 1);
            store.setValue("CropMode", 1);
            store.setValue("DefaultCropLeftMargin", 8);
            store.setValue("DefaultCropTopMargin", 12);
            store.setValue("DefaultCropBottomMargin", 16);
            store.setValue("DefaultCropRightMargin", 20);
            store.setValue("BlackLevelOverride", 1);
            store.setValue("BlackLevelOverrideValue", 512);
            store.setValue("cameraModelChange", 2);
            store.setValue("cameraMakerChange", 1);
            store.setValue("OutputFilesLocked", 1);
            store.setValue("SetFileTimes", 1);
            store.setValue("SubtractBlack", 0);
            store.setValue("CopyMakernotes", 0);
            store.setValue("StandardFontSize", 11);
            store.setValue("cameraModelChangeString", "-mono");
            store.setValue("cameraMakerChangeString", "Maker");
            store.setValue("ExtensionsList", "*.NEF   *.cr2");
            store.setValue("ThreadCount", 1);
            store.setValue("ThreadMode", 1);
            store.setValue("DNGCompressThreadCount", 1);
            store.setValue("HardThreadsLimit", 1);
        }
        PrefsRecord loaded;
        {
            Orvane_Settings store;
            loaded.load(store);
        }
        // Building the dialog with the stored hard limit of 1 caps both thread spins at 1, which
        // the stored ThreadCount and DNGCompressThreadCount of 1 fit exactly.
        Orvane_PrefsDialog dialog(loaded.intValue(QStringLiteral("HardThreadsLimit")), nullptr);
        dialog.fromRecord(loaded, false);
        // BlackLevelOverride 1 switches on the override spin, and cameraMakerChange 1 switches on
        // the maker edit with its placeholder.
        QVERIFY(dialog.blackOverrideSpin->isEnabled());
        QVERIFY(dialog.makeChangeEdit->isEnabled());
        QCOMPARE(dialog.makeChangeEdit->placeholderText(), QStringLiteral("CameraVendor"));
        // cameraModelChange 2 is the "append" choice, whose placeholder is "-BW", as the rows of
        // modelChangeField show.
        QVERIFY(dialog.modelChangeEdit->isEnabled());
        QCOMPARE(dialog.modelChangeEdit->placeholderText(), QStringLiteral("-BW"));
        // ThreadMode 1 enables the worker count and greys the compression threads, the same rule
        // processingModeGreysTheOtherSpin checks directly.
        QVERIFY(dialog.workerCountSpin->isEnabled());
        QVERIFY(!dialog.compressThreadsSpin->isEnabled());

        const PrefsRecord back = dialog.toRecord();
        {
            Orvane_Settings store;
            back.save(store);
        }
        Orvane_Settings store;
        // Values are compared against what load produced, not against what was written above, so
        // any tidying that load does, such as on the spaced "*.NEF   *.cr2" list, is allowed, but
        // the dialog and save must add none.
        for (const auto& entry : PrefsRecord::intDefaults())
            QCOMPARE(store.value(entry.first).toInt(), loaded.intValue(entry.first));
        for (const auto& entry : PrefsRecord::stringDefaults())
            QCOMPARE(store.value(entry.first).toString(), loaded.stringValue(entry.first));
    }

    // Every list and number field offers exactly the range that a loaded settings file is
    // clamped to (thread counts further limited by the workers of this machine), and every
    // integer preference has its field.
    void fieldsOfferTheLoadedRanges() {
        Orvane_PrefsDialog dialog(16, nullptr);
        // Maps each list preference to its field; the loop below looks fields up by key, so a key
        // missing here falls to the later branches.
        const QMap<QString, QComboBox*> combos{
            {"UpdatesCheckFrequency", dialog.updatesCombo},
            {"DebugLog", dialog.debugLogCombo},
            {"DNGCompression", dialog.compressionCombo},
            {"DNGFormat", dialog.formatCombo},
            {"PreviewFormat", dialog.previewCombo},
            {"EqualizationMode", dialog.equalizationCombo},
            {"CropMode", dialog.cropModeCombo},
            {"cameraModelChange", dialog.modelChangeCombo},
            {"ThreadMode", dialog.processingModeCombo}};
        const QMap<QString, QSpinBox*> spins{
            {"DefaultCropLeftMargin", dialog.cropSpins[0]},
            {"DefaultCropTopMargin", dialog.cropSpins[1]},
            {"DefaultCropBottomMargin", dialog.cropSpins[2]},
            {"DefaultCropRightMargin", dialog.cropSpins[3]},
            {"BlackLevelOverrideValue", dialog.blackOverrideSpin},
            {"StandardFontSize", dialog.fontSizeSpin},
            {"ThreadCount", dialog.workerCountSpin},
            {"DNGCompressThreadCount", dialog.compressThreadsSpin}};
        // The six on/off preferences, shown as check boxes, for which only the kind can be
        // checked.
        const QStringList flags{"SubtractBlack",   "CopyMakernotes",     "OutputFilesLocked",
                                "SetFileTimes",    "BlackLevelOverride", "cameraMakerChange"};
        // Walks every integer preference the record knows, so a new one with no entry in these
        // three tables reaches the last branch and fails.
        for (const IntPreference& entry : PrefsRecord::intPreferences()) {
            const QString& key = entry.key;
            if (combos.contains(key)) {
                QCOMPARE(entry.lowest, 0);
                // Lists index from 0, so a preference clamped to 0..highest needs highest + 1
                // entries; the updates list with 7 entries matches a highest of 6.
                QVERIFY2(combos[key]->count() == entry.highest + 1, qPrintable(key));
            } else if (spins.contains(key)) {
                // Only ThreadCount and DNGCompressThreadCount end in "Count"; their spins are
                // further capped by the effective worker limit.
                const bool threads = key.endsWith(QLatin1String("Count"));
                // With 16 passed, maxWorkers() is min(16, machine threads) but at least 1, so on a
                // 4-thread machine a thread spin tops out at 4 even if the record allows more.
                const int highest = threads ? std::min(entry.highest, dialog.maxWorkers())
                                            : entry.highest;
                QVERIFY2(spins[key]->minimum() == entry.lowest, qPrintable(key));
                QVERIFY2(spins[key]->maximum() == highest, qPrintable(key));
            } else if (flags.contains(key)) {
                // Check boxes have no range to compare, so the record must at least declare these
                // keys as flags.
                QVERIFY2(entry.kind == PrefKind::Flag, qPrintable(key));
            } else {
                // Not shown: OK stores the workers this machine offers.
                QCOMPARE(key, QStringLiteral("HardThreadsLimit"));
            }
        }
    }

    // Each value lies outside its field: mode 5 past the list, 1000 and -3 outside the thread
    // range, 5000 past the crop maximum.
    void clamps() {
        PrefsRecord record;
        record.intValues.insert(QStringLiteral("ThreadMode"), 5);
        record.intValues.insert(QStringLiteral("ThreadCount"), 1000);
        record.intValues.insert(QStringLiteral("DNGCompressThreadCount"), -3);
        record.intValues.insert(QStringLiteral("DefaultCropLeftMargin"), 5000);
        Orvane_PrefsDialog dialog(16, nullptr);
        dialog.fromRecord(record, false);
        // A processing mode the list does not offer shows the default, as any list does.
        QCOMPARE(dialog.processingModeCombo->currentIndex(), 0);
        // Out-of-range spin values come back at the nearest end: 1000 falls to maxWorkers(), -3
        // rises to 1, and 5000 falls to 1024, the crop maximum seen in tabsAndTexts.
        const PrefsRecord back = dialog.toRecord();
        QCOMPARE(back.intValue(QStringLiteral("ThreadMode")), 0);
        QCOMPARE(back.intValue(QStringLiteral("ThreadCount")), dialog.maxWorkers());
        QCOMPARE(back.intValue(QStringLiteral("DNGCompressThreadCount")), 1);
        QCOMPARE(back.intValue(QStringLiteral("DefaultCropLeftMargin")), 1024);
    }

    // A stored index outside its list shows the key's default; OK stores that default, never -1.
    void outOfRangeListIndex_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("stored");
        const char* keys[] = {"UpdatesCheckFrequency", "DebugLog", "DNGCompression", "DNGFormat",
                              "PreviewFormat", "EqualizationMode", "CropMode", "cameraModelChange"};
        for (const char* key : keys)
            for (int stored : {-1, 7, 1000})
                QTest::addRow("%s %d", key, stored) << QString::fromLatin1(key) << stored;
    }
    void outOfRangeListIndex() {
        QFETCH(QString, key);
        QFETCH(int, stored);
        const QMap<QString, QComboBox* Orvane_PrefsDialog::*> combos{
            {"UpdatesCheckFrequency", &Orvane_PrefsDialog::updatesCombo},
            {"DebugLog", &Orvane_PrefsDialog::debugLogCombo},
            {"DNGCompression", &Orvane_PrefsDialog::compressionCombo},
            {"DNGFormat", &Orvane_PrefsDialog::formatCombo},
            {"PreviewFormat", &Orvane_PrefsDialog::previewCombo},
            {"EqualizationMode", &Orvane_PrefsDialog::equalizationCombo},
            {"CropMode", &Orvane_PrefsDialog::cropModeCombo},
            {"cameraModelChange", &Orvane_PrefsDialog::modelChangeCombo}};
        // An empty record gives the key's default, which is what the dialog must show for any bad
        // index.
        const int defaultValue = PrefsRecord().intValue(key);
        {
            // The bad index is written raw and then read back through load, so the dialog sees
            // whatever load makes of it.
            Orvane_Settings store;
            store.setValue(key, stored);
        }
        PrefsRecord record;
        {
            Orvane_Settings store;
            record.load(store);
        }
        Orvane_PrefsDialog dialog(16, nullptr);
        dialog.fromRecord(record, false);
        // A combo given an index it lacks would show nothing (-1); the dialog shows the default
        // instead.
        QCOMPARE((dialog.*combos.value(key))->currentIndex(), defaultValue);
        const PrefsRecord back = dialog.toRecord();
        QCOMPARE(back.intValue(key), defaultValue);
        {
            Orvane_Settings store;
            back.save(store);
        }
        // A fresh store reads the saved file, so the default, not the bad index, ends up on disk.
        QCOMPARE(Orvane_Settings().value(key).toInt(), defaultValue);
    }

    // Restore Defaults resets the fields but leaves the extensions list as the user typed it.
    void restoreDefaultsKeepsExtensions() {
        PrefsRecord record;
        record.intValues.insert(QStringLiteral("ThreadMode"), 1);
        record.intValues.insert(QStringLiteral("SubtractBlack"), 0);
        record.intValues.insert(QStringLiteral("StandardFontSize"), 17);
        Orvane_PrefsDialog dialog(16, nullptr);
        dialog.fromRecord(record, false);
        dialog.extensionsEdit->setText(QStringLiteral("*.NEF"));
        dialog.buttons->button(QDialogButtonBox::RestoreDefaults)->click();
        QCOMPARE(dialog.extensionsEdit->text(), QStringLiteral("*.NEF"));
        // The default font size is the desktop-derived size raised to at least 6 points, so a
        // derived 5 shows as 6.
        QCOMPARE(dialog.fontSizeSpin->value(), std::max(6, defaultFontSize()));
        QCOMPARE(dialog.processingModeCombo->currentIndex(), 0);
        // Worker defaults are 2 and 4, each capped by the effective limit: on a single-thread
        // machine both show 1.
        QCOMPARE(dialog.workerCountSpin->value(), std::min(2, dialog.maxWorkers()));
        QCOMPARE(dialog.compressThreadsSpin->value(), std::min(4, dialog.maxWorkers()));
        QVERIFY(dialog.subtractBlackBox->isChecked());
    }

    // Index -1, no selection at all, must behave like "no change": edit greyed and no placeholder.
    void modelChangeField_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("no change") << 0 << false << QString();
        QTest::newRow("prepend") << 1 << true << QStringLiteral("BW-");
        QTest::newRow("append") << 2 << true << QStringLiteral("-BW");
        QTest::newRow("replace") << 3 << true << QStringLiteral("CameraModel");
        QTest::newRow("none") << -1 << false << QString();
    }
    void modelChangeField() {
        QFETCH(int, index);
        QFETCH(bool, enabled);
        QFETCH(QString, placeholder);
        Orvane_PrefsDialog dialog(16, nullptr);
        // Starting from "append" means the "append" row changes nothing, so it checks that the
        // state set here still holds; the text is typed while the edit is enabled.
        dialog.modelChangeCombo->setCurrentIndex(2);
        dialog.modelChangeEdit->setText(QStringLiteral("typed"));
        dialog.modelChangeCombo->setCurrentIndex(index);
        QCOMPARE(dialog.modelChangeEdit->isEnabled(), enabled);
        QCOMPARE(dialog.modelChangeEdit->placeholderText(), placeholder);
        // The typed text stays and is stored whatever the choice.
        QCOMPARE(dialog.toRecord().stringValue(QStringLiteral("cameraModelChangeString")),
                 QStringLiteral("typed"));
    }

    // The label colours are compared as exact style-sheet strings, grey #808080 for the unused
    // spin and black for the used one.
    void processingModeGreysTheOtherSpin() {
        Orvane_PrefsDialog dialog(16, nullptr);
        dialog.processingModeCombo->setCurrentIndex(1);
        QVERIFY(!dialog.compressThreadsSpin->isEnabled());
        QVERIFY(dialog.workerCountSpin->isEnabled());
        QCOMPARE(dialog.compressThreadsLabel->styleSheet(), QStringLiteral("QLabel {color: #808080;}"));
        QCOMPARE(dialog.workerCountLabel->styleSheet(), QStringLiteral("QLabel {color: #000000;}"));
        dialog.processingModeCombo->setCurrentIndex(0);
        QVERIFY(dialog.compressThreadsSpin->isEnabled());
        QVERIFY(!dialog.workerCountSpin->isEnabled());
        QCOMPARE(dialog.compressThreadsLabel->styleSheet(), QStringLiteral("QLabel {color: #000000;}"));
        QCOMPARE(dialog.workerCountLabel->styleSheet(), QStringLiteral("QLabel {color: #808080;}"));
    }

    // The black-level spin starts greyed and follows its box.
    void blackLevelFollowsItsBox() {
        Orvane_PrefsDialog dialog(16, nullptr);
        QVERIFY(!dialog.blackOverrideSpin->isEnabled());
        dialog.blackOverrideBox->setChecked(true);
        QVERIFY(dialog.blackOverrideSpin->isEnabled());
        // Switching the maker box on and then off checks the way back: the edit greys again and
        // its placeholder is cleared, not just left from the on state.
        dialog.makeChangeBox->setChecked(true);
        dialog.makeChangeBox->setChecked(false);
        QVERIFY(!dialog.makeChangeEdit->isEnabled());
        QVERIFY(dialog.makeChangeEdit->placeholderText().isEmpty());
    }

    // A wheel turned over any list or number field of any page without the keyboard focus
    // scrolls the page and leaves the value alone; the field with the focus takes the wheel.
    void wheelScrollsThePageNotTheField() {
        Orvane_PrefsDialog dialog(16, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Small enough that every page with fields scrolls.
        dialog.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The width is kept and the height is set to the minimum, so pages with fields overflow
        // and their scroll bars get a range.
        dialog.resize(dialog.width(), dialog.minimumSizeHint().height());
        // Focus only counts in the active window, and the hasFocus checks below rely on it.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        // Gives one integer for either kind of field: the combo index or the spin value.
        auto valueOf = [](QWidget* field) {
            if (auto* combo = qobject_cast<QComboBox*>(field))
                return combo->currentIndex();
            return qobject_cast<QSpinBox*>(field)->value();
        };
        // 120 units is one standard wheel notch; a negative count turns the wheel toward the user,
        // scrolling down. The event goes straight to the field at its centre, with no pixel delta.
        auto turn = [](QWidget* field, int notches) {
            const QPoint at(field->width() / 2, field->height() / 2);
            QWheelEvent wheel(QPointF(at), QPointF(field->mapToGlobal(at)), QPoint(),
                              QPoint(0, 120 * notches),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(field, &wheel);
        };
        int fieldsTried = 0;
        for (int page = 0; page < dialog.tabs->count(); ++page) {
            dialog.tabs->setCurrentIndex(page);
            // Each page's fields live inside its own scroll area.
            QScrollArea* scroll = dialog.pageScroll(page);
            // Switching tabs shows the page later, hence the retrying check.
            QTRY_VERIFY(scroll->isVisible());
            QList<QWidget*> fields;
            // findChildren searches the whole content tree, so fields in nested layouts are found
            // too.
            for (QComboBox* combo : scroll->widget()->findChildren<QComboBox*>())
                fields << combo;
            for (QSpinBox* spin : scroll->widget()->findChildren<QSpinBox*>())
                fields << spin;
            QScrollBar* bar = scroll->verticalScrollBar();
            // A page with fields must scroll, or the bar check after the first notch could not
            // pass.
            QVERIFY(fields.isEmpty() || bar->maximum() > 0);
            for (QWidget* field : fields) {
                const QByteArray name = field->metaObject()->className() +
                                        QByteArray(" at y ") + QByteArray::number(field->y());
                // Moving the focus to OK makes sure the field under the wheel does not hold it.
                dialog.buttons->button(QDialogButtonBox::Ok)->setFocus();
                QTRY_VERIFY(!field->hasFocus());
                const int before = valueOf(field);
                // Starting at the top leaves room for the downward notch to move the bar.
                bar->setValue(0);
                turn(field, -1);
                QVERIFY2(valueOf(field) == before, name);
                QVERIFY2(!field->hasFocus(), name);
                // The page scrolled down by the notch instead.
                QVERIFY2(bar->value() > 0, name);
                // Two notches up and three down must still leave the value as it was, whichever
                // way the wheel turns.
                turn(field, 2);
                turn(field, -3);
                QVERIFY2(valueOf(field) == before, name);

                // With the focus the wheel changes the value, toward the side that has room.
                field->setEnabled(true);
                field->setFocus();
                QTRY_VERIFY2(field->hasFocus(), name);
                // A combo moves to its next entry on a downward notch, so it is turned down (-1)
                // unless already on its last entry; a spin grows on an upward notch, so it is
                // turned up unless already at its maximum: a spin at 2 of 8 goes to 3.
                int room = 0;
                if (auto* combo = qobject_cast<QComboBox*>(field))
                    room = combo->currentIndex() + 1 < combo->count() ? -1 : 1;
                else
                    room = qobject_cast<QSpinBox*>(field)->value() <
                                   qobject_cast<QSpinBox*>(field)->maximum()
                               ? 1
                               : -1;
                turn(field, room);
                QVERIFY2(valueOf(field) != before, name);
                ++fieldsTried;
            }
        }
        // Nine lists; the crop margins, black level, two thread counts and the font size.
        QCOMPARE(fieldsTried, 17);
        // Closes the shown dialog before it goes out of scope.
        dialog.reject();
    }

    // The first show sizes the dialog to its content; a hide and show keeps the size and the
    // place the user gave it since.
    void reshowKeepsUserGeometry() {
        Orvane_PrefsDialog dialog(16, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect fitted = dialog.geometry();
        // The chosen frame is moved by 7 and 5 pixels and shrunk by 40 by 30, but never below the
        // minimum size hint.
        const QRect chosen(fitted.topLeft() + QPoint(7, 5),
                           (fitted.size() - QSize(40, 30)).expandedTo(dialog.minimumSizeHint()));
        // If the fitted size were already the minimum in both directions, the expandedTo call
        // would make both sizes equal and the test would prove nothing.
        QVERIFY(chosen.size() != fitted.size());
        dialog.setGeometry(chosen);
        // The window system applies geometry later, so the check retries until it does.
        QTRY_COMPARE(dialog.geometry(), chosen);
        dialog.hide();
        QTRY_VERIFY(!dialog.isVisible());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // After the second show the exact rectangle must come back, not a freshly fitted one.
        QCOMPARE(dialog.geometry(), chosen);
        dialog.reject();
    }

    void okAndCancel_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        // Button roles and results are passed as ints and cast back in the test.
        QTest::newRow("ok") << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
    }
    void okAndCancel() {
        QFETCH(int, button);
        QFETCH(int, result);
        Orvane_PrefsDialog dialog(16, nullptr);
        // The zero timer fires only once exec() runs its own event loop; clicking from there makes
        // exec() return, where a click before exec() would come too early.
        QTimer::singleShot(0, &dialog, [&dialog, button] {
            dialog.buttons->button(QDialogButtonBox::StandardButton(button))->click();
        });
        QCOMPARE(dialog.exec(), result);
    }
};

// Builds the application object and runs every private slot above with its data rows.
QTEST_MAIN(TestPrefsDialog)
#include "test_prefs_dialog.moc"
