// Input collection on a temporary tree: masks regardless of letter case, sub-folders only when
// asked, no descent through symbolic links, hidden files left out, cancelling; the extension
// list split; and how a drop is sorted into one folder or a list of files.

#include "input_collection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates any missing parent folders first, so nested paths such as "sub/deeper/f.Cr2" can be made
// in one call, then writes a single byte so each entry is a non-empty regular file.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Cancels at the n-th entry.
class CancelAt : public FolderWalkObserver {
public:
    // m_left counts down on each visit and the walk is told to stop once it reaches zero: with n =
    // 2 the first entry returns true (1 > 0) and the second returns false.
    explicit CancelAt(int n) : m_left(n) {}
    bool visited(const QString&) override { return --m_left > 0; }
    int m_left;
};

// Records every entry.
class Recorder : public FolderWalkObserver {
public:
    // Always returns true, so the walk is never stopped and every entry it reports is kept in
    // order.
    bool visited(const QString& path) override {
        paths << path;
        return true;
    }
    QStringList paths;
};

} // namespace

class TestInputCollection : public QObject {
    Q_OBJECT

    QTemporaryDir m_tree;
    QTemporaryDir m_outside;
    // The tree lives in an "in" sub-folder so m_tree's own directory is never the root being
    // walked.
    QString root() const { return m_tree.path() + QStringLiteral("/in"); }
    QString at(const QString& relative) const { return root() + QLatin1Char('/') + relative; }

private slots:
    // The tree mixes letter cases in extensions, a hidden ".hidden.CR2" that must be skipped, and
    // a folder named "folder.CR2" whose name matches the mask but which must never be returned as
    // a file.
    void initTestCase() {
        QVERIFY(m_tree.isValid() && m_outside.isValid());
        for (const char* name : {"a.CR2", "b.cr2", "c.NEF", "d.txt", ".hidden.CR2", "sub/e.CR2",
                                 "sub/deeper/f.Cr2", "sub/g.nef", "folder.CR2/h.CR2"})
            touch(at(QLatin1String(name)));
        // The file under "linked" lies outside the tree and is reachable only through the "link"
        // symbolic link, so finding "link/i.CR2" would mean the walk followed the link.
        touch(m_outside.path() + QStringLiteral("/linked/i.CR2"));
        // A link to a folder outside the tree: never walked into.
        QVERIFY(QFile::link(m_outside.path() + QStringLiteral("/linked"), at("link")));
    }

    void walk_data() {
        QTest::addColumn<QString>("masks");
        QTest::addColumn<bool>("recurse");
        QTest::addColumn<QStringList>("expected");
        // Flat walk: "*.CR2" also matches "b.cr2" because masks ignore case, while ".hidden.CR2"
        // and the folder "folder.CR2" are left out.
        QTest::newRow("CR2 flat") << "*.CR2" << false << QStringList{"a.CR2", "b.cr2"};
        QTest::newRow("CR2 recursive")
            << "*.CR2" << true
            << QStringList{"a.CR2", "b.cr2", "sub/e.CR2", "sub/deeper/f.Cr2", "folder.CR2/h.CR2"};
        // Two blanks between the masks check that runs of blanks split into exactly two masks.
        QTest::newRow("two masks, lower case")
            << "*.cr2  *.nef" << false << QStringList{"a.CR2", "b.cr2", "c.NEF"};
        QTest::newRow("NEF recursive") << "*.NEF" << true << QStringList{"c.NEF", "sub/g.nef"};
        QTest::newRow("no match") << "*.RAF" << true << QStringList{};
    }
    void walk() {
        QFETCH(QString, masks);
        QFETCH(bool, recurse);
        QFETCH(QStringList, expected);
        // Starts as true so the check below proves the call itself resets the flag when nothing is
        // cancelled.
        bool cancelled = true;
        QStringList found = collectInputFiles(root(), {}, splitExtensionList(masks), recurse,
                                              nullptr, cancelled);
        QVERIFY(!cancelled);
        // Strips the root prefix so rows can list relative paths, and sorting both lists makes the
        // comparison independent of walk order.
        for (QString& path : found) {
            QVERIFY2(path.startsWith(root() + '/'), qPrintable(path));
            path = path.mid(root().size() + 1);
        }
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    // Even without recursion the observer is shown the "sub" folder, yet neither folder reaches
    // the result list.
    void observerSeesFoldersToo() {
        Recorder recorder;
        bool cancelled = false;
        const QStringList found =
            collectInputFiles(root(), {}, {QStringLiteral("*.CR2")}, false, &recorder, cancelled);
        QCOMPARE(found.size(), 2);
        QVERIFY(recorder.paths.contains(at("sub")));
        QVERIFY(!found.contains(at("sub")));
        QVERIFY(!found.contains(at("folder.CR2")));
    }

    void cancel() {
        // Stops at the second entry; the empty result shows a cancelled walk returns nothing, not
        // a partial list.
        CancelAt observer(2);
        bool cancelled = false;
        const QStringList found =
            collectInputFiles(root(), {}, {QStringLiteral("*.CR2")}, true, &observer, cancelled);
        QVERIFY(cancelled);
        QVERIFY(found.isEmpty());
    }

    // Explicit files are returned unchanged: no mask filter ("d.txt" stays), no existence check,
    // and the folder is not walked.
    void explicitFilesTakenAsTheyAre() {
        const QStringList files{at("d.txt"), QStringLiteral("/no/such/file.CR2")};
        bool cancelled = true;
        QCOMPARE(collectInputFiles(root(), files, {QStringLiteral("*.CR2")}, true, nullptr, cancelled),
                 files);
        QVERIFY(!cancelled);
    }

    // A missing folder and an empty path both yield an empty list without reporting a cancel.
    void missingFolder() {
        bool cancelled = true;
        QVERIFY(collectInputFiles(at("gone"), {}, {QStringLiteral("*.CR2")}, true, nullptr, cancelled)
                    .isEmpty());
        QVERIFY(collectInputFiles(QString(), {}, {QStringLiteral("*.CR2")}, true, nullptr, cancelled)
                    .isEmpty());
        QVERIFY(!cancelled);
    }

    void extensionList_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("masks");
        QTest::newRow("default") << "*.ARW *.CR2 *.NEF *.PEF *.DNG *.RAF"
                                 << QStringList{"*.ARW", "*.CR2", "*.NEF", "*.PEF", "*.DNG", "*.RAF"};
        // Tabs, newlines and leading or trailing blanks all act as separators and produce no empty
        // masks.
        QTest::newRow("tabs and runs") << "\t*.NEF \n  *.cr2  " << QStringList{"*.NEF", "*.cr2"};
        QTest::newRow("blanks only") << "   \t " << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void extensionList() {
        QFETCH(QString, text);
        QFETCH(QStringList, masks);
        QCOMPARE(splitExtensionList(text), masks);
    }

    void drop_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        // When a folder is dropped, the first folder is taken and the dropped file is not kept.
        QTest::newRow("two folders and a file")
            << QStringList{"a.CR2", "sub", "sub/deeper"} << "sub" << QStringList{};
        QTest::newRow("files only") << QStringList{"c.NEF", "a.CR2"} << ""
                                    << QStringList{"c.NEF", "a.CR2"};
        QTest::newRow("missing ignored") << QStringList{"gone.CR2", "b.cr2"} << ""
                                         << QStringList{"b.cr2"};
        QTest::newRow("nothing usable") << QStringList{"gone.CR2"} << "" << QStringList{};
    }
    void drop() {
        QFETCH(QStringList, paths);
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(at(path));
        // Added to every row; the expectations show non-local URLs are ignored.
        urls << QUrl(QStringLiteral("https://example.org/x.CR2")); // not a local file
        const DroppedInput dropped = classifyDroppedUrls(urls);
        // An empty folder in a row stands for a null QString, not for the root path.
        QCOMPARE(dropped.folder, folder.isEmpty() ? QString() : at(folder));
        QStringList expected;
        for (const QString& file : files)
            expected << at(file);
        QCOMPARE(dropped.files, expected);
    }
};

QTEST_MAIN(TestInputCollection)
#include "test_input_collection.moc"
