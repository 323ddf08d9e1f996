// The raw-library subclass's tag store: how each reported tag is read into it, the marker
// flags, the maker note, and the accessors and shot date over the stored tags.

#include "kavorin_exif.h"

#include <QtTest>

#include <cstring>

namespace {

// A stream over a fixed run of bytes, as the raw library hands one to the callback.
class ByteRunStream : public Kavorin_abstract_datastream {
public:
    explicit ByteRunStream(QByteArray bytes, qint64 base = 0) : m_bytes(std::move(bytes)), m_base(base) {}
    std::size_t read(void* buffer, std::size_t size, std::size_t count) override {
        const std::size_t whole = std::min<std::size_t>(count, (m_bytes.size() - m_position) / size);
        std::memcpy(buffer, m_bytes.constData() + m_position, whole * size);
        m_position += static_cast<int>(whole * size);
        return whole;
    }
    std::int64_t tell() const override { return m_base + m_position; }
    int get_char() override {
        return m_position < m_bytes.size() ? static_cast<uchar>(m_bytes[m_position++]) : -1;
    }
    int seek(std::int64_t, int) override { return -1; }

private:
    QByteArray m_bytes;
    int m_position = 0;
    qint64 m_base;
};

void report(ExifTagStore& store, int tag, int type, int count, const QByteArray& bytes,
            unsigned byteOrder = 0x4949, qint64 base = 0) {
    ByteRunStream stream(bytes, base);
    Kavorin_EXIF::exifCallback(&store, tag, type, count, byteOrder, &stream, 0);
}

} // namespace

class TestKavorinExif : public QObject {
    Q_OBJECT
private slots:
    void values_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<unsigned>("byteOrder");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("byte") << 1 << 2 << QByteArray("\x07\x09", 2) << 0x4949u << 1 << "7";
        QTest::newRow("ascii") << 2 << 6 << QByteArray("Canon\0", 6) << 0x4949u << 3 << "Canon";
        QTest::newRow("short little") << 3 << 1 << QByteArray("\x05\x00", 2) << 0x4949u << 1 << "5";
        QTest::newRow("short big") << 3 << 1 << QByteArray("\x00\x05", 2) << 0x4D4Du << 1 << "5";
        QTest::newRow("short cut") << 3 << 1 << QByteArray("\x05", 1) << 0x4949u << 1 << "65535";
        QTest::newRow("long") << 4 << 1 << QByteArray("\x01\x00\x01\x00", 4) << 0x4949u << 1 << "65537";
        QTest::newRow("slong") << 9 << 1 << QByteArray("\xFF\xFF\xFF\xFF", 4) << 0x4949u << 1 << "-1";
        QTest::newRow("rational 1/3") << 5 << 1 << QByteArray("\x01\0\0\0\x03\0\0\0", 8) << 0x4949u << 2 << "0.333333";
        QTest::newRow("rational x/0") << 5 << 1 << QByteArray("\x01\0\0\0\0\0\0\0", 8) << 0x4949u << 2 << "0";
        QTest::newRow("sbyte") << 6 << 1 << QByteArray("\xFE", 1) << 0x4949u << 1 << "-2";
        QTest::newRow("undefined") << 7 << 3 << QByteArray("abc", 3) << 0x4949u << 4 << "--";
        QTest::newRow("sshort") << 8 << 1 << QByteArray("\xFE\xFF", 2) << 0x4949u << 1 << "-2";
        QTest::newRow("srational") << 10 << 1 << QByteArray("\xFF\xFF\xFF\xFF\x02\0\0\0", 8) << 0x4949u << 2 << "-0.5";
        QTest::newRow("float") << 11 << 1 << QByteArray("\0\0\xC0\x3F", 4) << 0x4949u << 2 << "1.5";
        QTest::newRow("double big") << 12 << 1 << QByteArray("\x3F\xF8\0\0\0\0\0\0", 8) << 0x4D4Du << 2 << "1.5";
        QTest::newRow("unknown type") << 13 << 1 << QByteArray("\0\0\0\0", 4) << 0x4949u << 0 << "--";
    }
    void values() {
        QFETCH(int, type);
        QFETCH(int, count);
        QFETCH(QByteArray, bytes);
        QFETCH(unsigned, byteOrder);
        QFETCH(int, kind);
        QFETCH(QString, text);
        ExifTagStore store;
        report(store, 0x40110, type, count, bytes, byteOrder);
        QVERIFY(store.tags.contains(0x40110));
        QCOMPARE(tagValueKind(store.tags, 0x40110), kind);
        if (kind != 0)
            QCOMPARE(tagAsText(store.tags, 0x40110), text);
        QCOMPARE(store.flags, 0);
    }

    void userComment_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("ASCII\0\0\0Hello", 13) << 2 << "Hello";
        QTest::newRow("unicode") << QByteArray("UNICODE\0H\0i\0\0\0", 14) << 2 << "Hi";
        QTest::newRow("unicode big with mark") << QByteArray("UNICODE\0\xFE\xFF\0H\0i", 14) << 2 << "Hi";
        QTest::newRow("7 bytes stay bytes") << QByteArray("ASCII\0\0", 7) << 7 << "";
        QTest::newRow("other code") << QByteArray("JIS\0\0\0\0\0abc", 11) << 7 << "";
    }
    void userComment() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        QFETCH(QString, text);
        ExifTagStore store;
        report(store, 37510, 7, bytes.size(), bytes);
        QCOMPARE(store.tags.value(37510).type, type);
        QCOMPARE(tagText(store.tags, 37510), text);
    }

    void flagsMakerNoteAndRepeats() {
        ExifTagStore store;
        // A RAF header's version with a zero value leaves bit 0 clear; any RAF directory key
        // sets bit 1, even one whose count is out of range.
        report(store, 0x100001, 7, 4, QByteArray(4, '\0'));
        QCOMPARE(store.flags, 0);
        report(store, 0x30130, 4, 70000, QByteArray());
        QCOMPARE(store.flags, 2);
        report(store, 0x100001, 7, 4, QByteArray("0100", 4));
        QCOMPARE(store.flags, 3);

        // The maker note: its bytes and their position, the byte order of its structure.
        report(store, 37500, 7, 5, QByteArray("MNOTE", 5), 0x4D4D, 1234);
        QCOMPARE(store.makerNote, QByteArray("MNOTE"));
        QCOMPARE(store.makerNoteOffset, 1234);
        QVERIFY(store.makerNoteBigEndian);
        QVERIFY(!store.tags.contains(37500));
        // A damaged count larger than the file keeps what is there and no more.
        report(store, 37500, 7, 0x7FFFFFFF, QByteArray(100, 'x'), 0x4949, 10);
        QCOMPARE(store.makerNote.size(), 100);
        QVERIFY(!store.makerNoteBigEndian);
        // A count of gigabytes over bytes that are there keeps the first 8 MiB.
        report(store, 37500, 7, 0x7FFFFFFF, QByteArray(9 << 20, 'y'));
        QCOMPARE(store.makerNote.size(), 8 << 20);

        // Counts outside 1..65536 are dropped; the last report of a key wins.
        report(store, 0x40001, 3, 0, QByteArray());
        QVERIFY(!store.tags.contains(0x40001));
        report(store, 306, 2, 4, QByteArray("one\0", 4));
        report(store, 306, 2, 4, QByteArray("two\0", 4));
        QCOMPARE(tagText(store.tags, 306), QStringLiteral("two"));
        QCOMPARE(tagAsText(store.tags, 999), QString());
    }

    // Each entry may claim up to 65536 values, and a file may hold thousands of entries: the
    // store keeps 2^20 values over all its tags and drops the entries past them.
    void storeKeepsABoundedNumberOfValues() {
        ExifTagStore store;
        const QByteArray values(65536 * 2, '\1');
        for (int i = 0; i < 20; ++i)
            report(store, 0x1000 + i, 3, 65536, values);
        QCOMPARE(store.tags.size(), 16);
        QVERIFY(store.tags.contains(0x1000));
        QVERIFY(!store.tags.contains(0x1000 + 16));
        report(store, 306, 2, 4, QByteArray("one\0", 4));
        QVERIFY(!store.tags.contains(306));
        // A fresh store (the next file) has the whole budget again.
        store = ExifTagStore();
        report(store, 306, 2, 4, QByteArray("one\0", 4));
        QCOMPARE(tagText(store.tags, 306), QStringLiteral("one"));
    }

    void captureDate_data() {
        QTest::addColumn<uint>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QDateTime>("date");
        QTest::newRow("original") << 36867u << QByteArray("2015:03:01 12:00:00\0", 20)
                                  << QDateTime(QDate(2015, 3, 1), QTime(12, 0));
        QTest::newRow("digitized") << 36868u << QByteArray("2016:04:02 13:30:05\0", 20)
                                   << QDateTime(QDate(2016, 4, 2), QTime(13, 30, 5));
        QTest::newRow("file date") << 306u << QByteArray("2017:05:03 01:02:03\0", 20)
                                   << QDateTime(QDate(2017, 5, 3), QTime(1, 2, 3));
        QTest::newRow("ISO form") << 36867u << QByteArray("2018-06-04T05:06:07\0", 20)
                                  << QDateTime(QDate(2018, 6, 4), QTime(5, 6, 7));
        QTest::newRow("zero digits") << 36867u << QByteArray("0000:00:00 00:00:00\0", 20)
                                     << QDateTime();
    }
    void captureDate() {
        QFETCH(uint, key);
        QFETCH(QByteArray, value);
        QFETCH(QDateTime, date);
        ExifTagStore store;
        report(store, int(key), 2, value.size(), value);
        const QDateTime found = captureDateFromExif(store.tags);
        QCOMPARE(found.isValid(), date.isValid());
        if (date.isValid())
            QCOMPARE(found, date);
    }

    // No date tag means no date: a null date, never the epoch.
    void noDateIsNull() {
        QVERIFY(captureDateFromExif(ExifTagHash()).isNull());
        ExifTagStore store;
        report(store, 306, 2, 5, QByteArray("2009\0", 5));
        QVERIFY(captureDateFromExif(store.tags).isNull());
    }

    void recycleEmptiesTheStore() {
        Kavorin_EXIF raw;
        report(raw.exifStore, 306, 2, 4, QByteArray("one\0", 4));
        raw.exifStore.flags = 3;
        raw.recycle();
        QVERIFY(raw.exifStore.tags.isEmpty());
        QCOMPARE(raw.exifStore.flags, 0);
        QVERIFY(raw.exifStore.makerNote.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKavorinExif)
#include "test_kavorin_exif.moc"
