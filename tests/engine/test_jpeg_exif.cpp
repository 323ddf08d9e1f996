// The JPEG EXIF reader: result codes, bounds rules, value decoding, maker notes, GPS, real
// camera previews checked against exiftool, and mutated real previews that must never make it
// read outside its buffer (this program is also built with AddressSanitizer).

#include "exif_writer.h"
#include "jpeg_exif_info.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// TIFF tag numbers for Make (0x010F) and Model; IFD0 and Exif IFD tags are looked up in the tag
// hash under their plain number.
constexpr uint kMake = 271;
// The sanitised build of this program is the one that can see a read outside the buffer: it
// runs many mutation rounds and leaves the exiftool comparison to the plain build.
#ifdef ORVANE_SANITIZED_READER
constexpr int kMutationRounds = 400;
constexpr bool kCompareWithExiftool = false;
#else
// Rounds per corpus entry; the mutation test checks that at least this many parses ran.
constexpr int kMutationRounds = 40;
constexpr bool kCompareWithExiftool = true;
#endif
constexpr uint kModel = 272;

// Parses from an exactly sized heap copy, so that a read past the end is caught.
int parseCopy(JpegExifInfo& info, const QByteArray& bytes) {
    std::vector<uchar> copy(bytes.begin(), bytes.end());
    // An empty input is passed as a null pointer with size 0, so the reader's handling of no data
    // is exercised.
    return info.parseJpeg(copy.empty() ? nullptr : copy.data(), quint32(copy.size()));
}

// Same as parseCopy, but the bytes start at the Exif header of an APP1 payload rather than at the
// JPEG start marker.
int parseSegmentCopy(JpegExifInfo& info, const QByteArray& bytes) {
    std::vector<uchar> copy(bytes.begin(), bytes.end());
    return info.parseExifSegment(copy.empty() ? nullptr : copy.data(), quint32(copy.size()));
}

// A plain segment: IFD0 with Make and Model.
QByteArray simpleSegment(bool le = true) {
    // le picks the TIFF byte order, reported back as byteOrder 0x4949 for little-endian and 0x4D4D
    // for big-endian.
    ExifWriter w(le);
    w.addIfd({ExifEntry::ascii(kMake, "Maker"), ExifEntry::ascii(kModel, "Model X")});
    return w.segment();
}

// A segment with an Exif IFD holding one entry plus maker notes of the given header.
QByteArray makerNoteSegment(const QByteArray& makerHeader, bool le, bool makerLe,
                            const QByteArray& lensText) {
    ExifWriter w(le);
    // here() is the current TIFF offset, so makerStart and makerLength bracket the 12-byte header
    // plus the maker IFD written after it.
    const quint32 makerStart = w.here();
    // leftJustified pads the header with zeros or cuts it to exactly 12 bytes, so every maker IFD
    // starts at the same distance from makerStart.
    w.append(makerHeader.leftJustified(12, '\0', true));
    // The maker IFD may use a different byte order from the outer TIFF; its tags 0x51 and 0x52
    // come back under maker-note keys such as 0x980051.
    w.addIfd({ExifEntry::ascii(0x51, lensText), ExifEntry::numeric(0x52, 3, {7})}, makerLe);
    const quint32 makerLength = w.here() - makerStart;
    // The Exif IFD holds ExposureTime 1/250, which makerNotes expects as 0.004 whatever the
    // header, and a MakerNote entry of type 7 whose count and offset cover the bytes written
    // above.
    const quint32 exif =
        w.addIfd({ExifEntry::numeric(33434, 5, {1, 250}),
                  ExifEntry::raw(37500, 7, makerLength, makerStart)});
    // IFD0 carries Make and the Exif IFD pointer (tag 34665); setIfd0 marks it as IFD0 because the
    // Exif IFD was added before it.
    w.setIfd0(w.addIfd({ExifEntry::ascii(kMake, "Panasonic"), ExifEntry::pointer(34665, exif)}));
    return w.segment();
}

QString samplesDir() {
    // The environment variable overrides the compile-time folder, so samples can be found
    // elsewhere without rebuilding.
    const QString fromEnvironment = qEnvironmentVariable("ORVANE_SAMPLES_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : fromEnvironment;
}

QByteArray runExiftool(const QStringList& arguments) {
    QProcess exiftool;
    exiftool.start("exiftool", arguments);
    // Returns an empty array when exiftool cannot start, runs past 60 seconds or exits non-zero;
    // callers treat empty output as a missing preview.
    if (!exiftool.waitForFinished(60000) || exiftool.exitCode() != 0)
        return QByteArray();
    return exiftool.readAllStandardOutput();
}

// Real camera previews: the Fujifilm one carries its EXIF; the Canon, Nikon and Sony previews
// get the EXIF block (maker notes included) of their raw file written in by exiftool.
QMap<QString, QByteArray> realPreviews(const QString& folder) {
    QMap<QString, QByteArray> previews;
    const QString samples = samplesDir();
    previews["raf"] = runExiftool({"-b", "-PreviewImage",
                                   samples + "/raf_fujifilm_s5pro_stripped_exiftool.raf"});
    const QStringList raws{"cr2_canon_eos30d_rawtran.cr2", "nef_nikon_d7100_truncated_imagemeta.nef",
                           "arw_sony_slt-a55v_truncated_imagemeta.arw"};
    for (const QString& raw : raws) {
        // Each raw file yields two temporaries: the bare preview, and a copy with the raw's EXIF
        // and maker notes written in.
        const QString plain = folder + "/" + raw + ".jpg";
        const QString injected = folder + "/exif_" + raw + ".jpg";
        QFile file(plain);
        // A preview that cannot be written is skipped, and the map then lacks that camera.
        if (!file.open(QIODevice::WriteOnly))
            continue;
        file.write(runExiftool({"-b", "-PreviewImage", samples + "/" + raw}));
        file.close();
        runExiftool({"-q", "-q", "-o", injected, "-tagsFromFile", samples + "/" + raw,
                     "-exif:all", "-makernotes", plain});
        QFile result(injected);
        if (result.open(QIODevice::ReadOnly))
            previews[raw.left(3)] = result.readAll();
    }
    // Anything not starting with the JPEG start-of-image bytes FF D8 is dropped, which also
    // removes the empty results of a failed exiftool run.
    for (auto it = previews.begin(); it != previews.end();) {
        if (!it.value().startsWith("\xFF\xD8"))
            it = previews.erase(it);
        else
            ++it;
    }
    return previews;
}

} // namespace

class TestJpegExif : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Real previews keyed raf, cr2, nef or arw; empty when the samples folder is absent or
    // exiftool produced nothing.
    QMap<QString, QByteArray> m_real;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Without the samples folder exiftool is never run, m_real stays empty and the comparison
        // test skips.
        if (QFileInfo::exists(samplesDir()))
            m_real = realPreviews(m_dir.path());
    }

    void readers_data() {
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<uint>("value16");
        QTest::addColumn<uint>("value32");
        QTest::addColumn<double>("rational");
        // The 16-bit read at offset 1 takes bytes 01 02, giving 0x0201 little-endian and 0x0102
        // big-endian.
        QTest::newRow("little-endian") << true << 0x0201u << 0x04030201u << double(0x04030201) / 0x08070605;
        QTest::newRow("big-endian") << false << 0x0102u << 0x01020304u << double(0x01020304) / 0x05060708;
    }
    void readers() {
        QFETCH(bool, littleEndian);
        QFETCH(uint, value16);
        QFETCH(uint, value32);
        QFETCH(double, rational);
        // From offset 1 the bytes read 1 2 3 4 for a value and 5 6 7 8 for a rational's
        // denominator; at offset 5 the denominator is the last four zeros, ending exactly at the
        // array's end.
        const uchar bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
        QCOMPARE(uint(readExif16(bytes, 1, littleEndian)), value16);
        QCOMPARE(uint(readExif32(bytes, 1, littleEndian)), value32);
        QCOMPARE(readExifRational(bytes, 1, littleEndian), rational);
        QCOMPARE(readExifRational(bytes, 5, littleEndian), 0.0); // denominator 0
    }

    // Entries may all point at the same values, so the bytes of a segment do not bound what
    // is stored: 100 entries of 50000 rationals over one 400 kB run would keep 5 million
    // values. The reader stores entries until its budget is spent and skips the rest.
    void storedValuesStayWithinTheBudget() {
        constexpr quint32 kEntries = 100, kCount = 50000;
        ExifWriter w(true);
        // Value offset after the IFD: 8 header bytes, a 2-byte entry count, 100 entries of 12
        // bytes and a 4-byte next-IFD offset, 1214 in all; the QCOMPARE below checks that the
        // writer agrees.
        const quint32 values = 8 + 2 + kEntries * 12 + 4;
        QVector<ExifEntry> entries;
        for (quint32 i = 0; i < kEntries; ++i)
            entries << ExifEntry::raw(quint16(0x1000 + i), 5, kCount, values);
        w.addIfd(entries);
        QCOMPARE(w.here(), values);
        // One run of 50000 rationals of 8 bytes each, 400000 bytes that all 100 entries share.
        w.append(QByteArray(int(kCount * 8), '\1'));
        JpegExifInfo info;
        QCOMPARE(parseSegmentCopy(info, w.segment()), int(ExifParseOk));
        qint64 stored = 0;
        for (const ExifTagEntry& entry : info.tags)
            stored += entry.ints.size() + entry.reals.size();
        QVERIFY(stored <= JpegExifInfo::kMaxStoredValues);
        // Each kept entry adds 50000 reals, so the count equals the budget divided by 50000
        // rounded down: an entry that would cross the budget is skipped whole, not cut short.
        QCOMPARE(info.tags.size(), int(JpegExifInfo::kMaxStoredValues / kCount));
        QVERIFY(info.tags.contains(0x1000)); // the first entries are the ones kept
        QCOMPARE(info.tags.value(0x1000).reals.size(), int(kCount));
    }

    void jpegResultCodes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("empty") << QByteArray() << int(ExifNotFound);
        // Too short to hold a segment, so not found rather than corrupt.
        QTest::newRow("3 bytes") << QByteArray("\xFF\xD8\xFF", 3) << int(ExifNotFound);
        // Input that does not open with FF D8 is reported as not a JPEG.
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << int(ExifNotJpeg);
        QTest::newRow("JPEG without APP1")
            << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22)
            << int(ExifNotFound);
        QTest::newRow("EXIF segment") << jpegWith({simpleSegment()}) << int(ExifParseOk);
        QTest::newRow("big-endian EXIF segment") << jpegWith({simpleSegment(false)})
                                                 << int(ExifParseOk);
        // A non-EXIF APP1 before the EXIF one is passed over and the search goes on.
        QTest::newRow("XMP segment before the EXIF segment")
            << jpegWith({QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41),
                         simpleSegment()})
            << int(ExifParseOk);
        QByteArray short15 = jpegWith({simpleSegment()});
        // Bytes 4 and 5, right after the start marker and the APP1 marker, hold the big-endian
        // segment length; 15 counts its own two bytes, leaving 13 payload bytes, the shortfall the
        // 13-byte row of segmentResultCodes reports as corrupt.
        short15[5] = 15;
        short15[4] = 0;
        QTest::newRow("APP1 length 15") << short15 << int(ExifCorrupt);
        QByteArray tooLong = jpegWith({simpleSegment()});
        // A high byte of 0x7F announces over 32000 bytes, far more than the buffer holds.
        tooLong[4] = char(0x7F);
        QTest::newRow("APP1 length past the buffer") << tooLong << int(ExifCorrupt);
        // At the JPEG level a bad byte order yields not found, where the segment parser alone
        // reports ExifBadByteOrder.
        QTest::newRow("segment with a bad byte order")
            << jpegWith({ExifWriter(true, "MX").segment() + QByteArray(16, '\0')})
            << int(ExifNotFound);
        ExifWriter empty(true);
        empty.addIfd({});
        // An IFD with zero entries parses but stores nothing, and the JPEG parser then reports not
        // found.
        QTest::newRow("no entries stored") << jpegWith({empty.segment()}) << int(ExifNotFound);
        QTest::newRow("non-EXIF APP1 alone")
            << jpegWith({QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41)})
            << int(ExifNotFound);
    }
    void jpegResultCodes() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        JpegExifInfo info;
        QCOMPARE(parseCopy(info, bytes), code);
        if (code == ExifParseOk) {
            QCOMPARE(tagText(info.tags, kMake), QString("Maker"));
            QCOMPARE(info.entryTotal, 2);
        }
    }

    void segmentResultCodes_data() {
        QTest::addColumn<QByteArray>("segment");
        QTest::addColumn<int>("code");
        // The header must read Exif followed by two zeros; one wrong letter means not found.
        QTest::newRow("no Exif header") << QByteArray("Exig\0\0II*\0\x08\0\0\0\0\0", 16)
                                        << int(ExifNotFound);
        // 5 bytes cannot hold the header and are not found, while 13 bytes hold the header and 7
        // of the 8 TIFF header bytes and are corrupt.
        QTest::newRow("5 bytes") << QByteArray("Exif\0", 5) << int(ExifNotFound);
        QTest::newRow("13 bytes") << simpleSegment().left(13) << int(ExifCorrupt);
        QTest::newRow("byte order MX") << ExifWriter(true, "MX").segment() + QByteArray(16, '\0')
                                       << int(ExifBadByteOrder);
        QTest::newRow("byte order IM") << ExifWriter(true, "IM").segment() + QByteArray(16, '\0')
                                       << int(ExifBadByteOrder);
        QByteArray not42 = simpleSegment();
        // Byte 8 is the low byte of the TIFF magic 42 in this little-endian segment, after 6
        // header bytes and 2 byte-order bytes.
        not42[8] = 43;
        QTest::newRow("magic 43") << not42 << int(ExifCorrupt);
        QByteArray farIfd0 = simpleSegment();
        // Bytes 10 to 13 are the little-endian IFD0 offset; 0x7F in byte 12 adds 0x7F0000 to it.
        farIfd0[12] = char(0x7F);
        QTest::newRow("IFD0 offset past the buffer") << farIfd0 << int(ExifCorrupt);
        QByteArray lastByte = simpleSegment();
        const quint32 size = quint32(lastByte.size());
        // TIFF offsets count from segment byte 6, so an IFD0 offset of size - 7 lands on the
        // segment's last byte and its 2-byte count runs one byte past the end.
        lastByte[10] = char(size - 7); // IFD0 count at the last byte
        lastByte[11] = char((size - 7) >> 8);
        QTest::newRow("IFD0 count at the last byte") << lastByte << int(ExifCorrupt);
        QTest::newRow("IFD0 entries past the buffer") << simpleSegment().left(30) << int(ExifCorrupt);
        ExifWriter badExif(true);
        const quint32 exif = badExif.here();
        // Hand-written Exif IFD at here(): a count of 200 entries (2400 bytes) and a zero next-IFD
        // offset with no entries behind them, so only the sub-IFD is broken and the whole segment
        // still fails.
        badExif.put16(200); // 200 entries announced, none present
        badExif.put32(0);
        badExif.setIfd0(badExif.addIfd({ExifEntry::pointer(34665, exif)}));
        QTest::newRow("Exif IFD entries past the buffer") << badExif.segment() << int(ExifCorrupt);
        QTest::newRow("valid") << simpleSegment() << int(ExifParseOk);
    }
    void segmentResultCodes() {
        QFETCH(QByteArray, segment);
        QFETCH(int, code);
        JpegExifInfo info;
        QCOMPARE(parseSegmentCopy(info, segment), code);
    }

    // Every TIFF type in both byte orders: how its values are stored.
    void valueDecoding_data() {
        QTest::addColumn<bool>("le");
        for (bool le : {true, false}) {
            QTest::newRow(le ? "little-endian" : "big-endian") << le;
        }
    }
    void valueDecoding() {
        QFETCH(bool, le);
        ExifWriter w(le);
        const quint64 doubleBits = 0x4002000000000000ull; // 2.25
        // Tags 1000 to 1012 use TIFF types 1 to 13 in order and 1013 the unknown type 99; the
        // brace-built entries give their value bytes directly.
        w.addIfd({
            ExifEntry{1000, 1, 3, {}, QByteArray("\x01\xFF\x80", 3)},
            ExifEntry::ascii(1001, QByteArray("ab\0cd", 5)),
            ExifEntry::numeric(1002, 3, {1, 65535}),
            ExifEntry::numeric(1003, 4, {0xFFFFFFFFu, 7}),
            ExifEntry::numeric(1004, 5, {1, 3, 5, 0}),
            ExifEntry{1005, 6, 2, {}, QByteArray("\xFF\x7F", 2)},
            ExifEntry::undefined(1006, QByteArray("\x00\x01\x02\x03\x04", 5)),
            ExifEntry::numeric(1007, 8, {0xFFFE, 5}),
            ExifEntry::numeric(1008, 9, {0x80000000u}),
            ExifEntry::numeric(1009, 10, {quint64(quint32(-1)), 3, 4, 0}),
            ExifEntry::numeric(1010, 11, {0x3FC00000u}), // 1.5
            ExifEntry::numeric(1011, 12, {doubleBits}),
            ExifEntry::numeric(1012, 13, {16}),
            ExifEntry{1013, 99, 2, {}, QByteArray("zz", 2)},
        });
        JpegExifInfo info;
        QCOMPARE(parseSegmentCopy(info, w.segment()), int(ExifParseOk));
        QCOMPARE(info.byteOrder, le ? 0x4949u : 0x4D4Du);
        const ExifTagHash& t = info.tags;
        // BYTE values are unsigned: FF reads 255 and 80 reads 128.
        QCOMPARE(t.value(1000).ints, (QVector<int>{1, 255, 128}));
        // Text stops at the first zero, while count is 6: the five given bytes and one more.
        QCOMPARE(t.value(1001).text, QString("ab"));
        QCOMPARE(t.value(1001).count, 6);
        QCOMPARE(t.value(1002).ints, (QVector<int>{1, 65535}));
        // LONG values are stored in int, so 0xFFFFFFFF comes back as -1.
        QCOMPARE(t.value(1003).ints, (QVector<int>{-1, 7}));
        // Rationals are divided out; a zero denominator, as in 5/0, gives 0.0.
        QCOMPARE(t.value(1004).reals, (QVector<double>{1.0 / 3.0, 0.0}));
        QCOMPARE(t.value(1005).ints, (QVector<int>{-1, 127}));
        // UNDEFINED bytes are kept whole, zeros included, and come back with one zero after them.
        QCOMPARE(t.value(1006).bytes, QByteArray("\x00\x01\x02\x03\x04\x00", 6));
        QCOMPARE(t.value(1007).ints, (QVector<int>{-2, 5}));
        QCOMPARE(t.value(1008).ints, (QVector<int>{int(0x80000000u)}));
        // SRATIONAL reads the numerator signed, so 0xFFFFFFFF/3 is -1/3; 4/0 gives 0.0.
        QCOMPARE(t.value(1009).reals, (QVector<double>{-1.0 / 3.0, 0.0}));
        // FLOAT and DOUBLE are read from their IEEE bit patterns.
        QCOMPARE(t.value(1010).reals, (QVector<double>{1.5}));
        QCOMPARE(t.value(1011).reals, (QVector<double>{2.25}));
        QVERIFY(t.contains(1012));
        // An IFD-type entry is stored as present but with no numbers.
        QVERIFY(t.value(1012).ints.isEmpty());
        QCOMPARE(t.value(1013).type, 99);
        // Unknown type 99 keeps its type and an entry, but tagValueKind reports no kind.
        QCOMPARE(tagValueKind(t, 1013), int(TagKindNone));
        // tagAsText formats only the first value: 1/3 prints as 0.333333, the SHORT pair 1, 65535
        // as 1, UNDEFINED bytes as --, and a missing tag as an empty string.
        QCOMPARE(tagAsText(t, 1004), QString("0.333333"));
        QCOMPARE(tagAsText(t, 1002), QString("1"));
        QCOMPARE(tagAsText(t, 1006), QString("--"));
        QCOMPARE(tagAsText(t, 4242), QString());
    }

    // Entry counts and value sizes that are, or are not, stored.
    void entryBounds_data() {
        QTest::addColumn<QByteArray>("segment");
        QTest::addColumn<uint>("key");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("entryCount");
        QVector<ExifEntry> many;
        for (int i = 0; i < 1025; ++i)
            many << ExifEntry::numeric(quint16(2000 + i), 3, {quint64(i)});
        ExifWriter w1025(true);
        w1025.addIfd(many);
        // An IFD of over 1024 entries is rejected whole, yet parseExifSegment still returns
        // ExifParseOk with no tags; parseJpeg turns such an empty result into ExifNotFound, as the
        // no-entries row of jpegResultCodes shows.
        QTest::newRow("1025 entries: none stored") << w1025.segment() << 2000u << false << 0;
        ExifWriter w1024(true);
        w1024.addIfd(many.mid(0, 1024));
        // Key 3023 is the last of the 1024 entries, so all of them were read.
        QTest::newRow("1024 entries: all stored") << w1024.segment() << 3023u << true << 1024;
        ExifWriter w50000(true);
        w50000.addIfd({ExifEntry::undefined(3000, QByteArray(50000, 'x'))});
        QTest::newRow("50000 values stored") << w50000.segment() << 3000u << true << 1;
        ExifWriter w50001(true);
        w50001.addIfd({ExifEntry::undefined(3000, QByteArray(50001, 'x')),
                       ExifEntry::ascii(kMake, "M")});
        // 50001 bytes is over the per-entry limit: only that entry is skipped, and the Make entry
        // after it is still stored.
        QTest::newRow("50001 values not stored") << w50001.segment() << 3000u << false << 1;
        ExifWriter pastEnd(true);
        // ASCII entry of 20 bytes at TIFF offset 60, which is segment position 66 because the Exif
        // header takes 6 bytes; the Make entry keeps one tag stored either way.
        pastEnd.addIfd({ExifEntry::raw(3001, 2, 20, 60), ExifEntry::ascii(kMake, "M")});
        // The 20 text bytes at TIFF offset 60 end at segment position 86.
        const QByteArray pastEndSegment = pastEnd.segment();
        QTest::newRow("values one byte past the buffer not stored")
            << pastEndSegment + QByteArray(85 - pastEndSegment.size(), 'a') << 3001u << false << 1;
        QTest::newRow("values ending at the buffer's end stored")
            << pastEndSegment + QByteArray(86 - pastEndSegment.size(), 'a') << 3001u << true << 2;
        ExifWriter hugeOffset(true);
        // Offset 0xFFFFFFF8 plus the 16 bytes of two rationals would wrap to 8 in 32-bit
        // arithmetic; the entry must still be left out.
        hugeOffset.addIfd({ExifEntry::raw(3002, 5, 2, 0xFFFFFFF8u), ExifEntry::ascii(kMake, "M")});
        QTest::newRow("offset near 4 GiB not stored") << hugeOffset.segment() << 3002u << false << 1;
        ExifWriter ifdType(true);
        // An IFD-type entry pointing far past the buffer is left out as well.
        ifdType.addIfd({ExifEntry::raw(3003, 13, 1, 0xFFFFFFF0u), ExifEntry::ascii(kMake, "M")});
        QTest::newRow("IFD-type offset past the buffer not stored")
            << ifdType.segment() << 3003u << false << 1;
    }
    void entryBounds() {
        QFETCH(QByteArray, segment);
        QFETCH(uint, key);
        QFETCH(bool, stored);
        QFETCH(int, entryCount);
        JpegExifInfo info;
        QCOMPARE(parseSegmentCopy(info, segment), int(ExifParseOk));
        QCOMPARE(info.tags.contains(key), stored);
        QCOMPARE(info.tags.size(), entryCount);
    }

    void userComment_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        // The first 8 bytes name the character code; the ASCII and UNICODE codes turn the entry
        // into type 2 with decoded text.
        QTest::newRow("ASCII") << QByteArray("ASCII\0\0\0Hi", 10) << 2 << "Hi";
        QTest::newRow("ASCII stops at a zero") << QByteArray("ASCII\0\0\0Hi\0there", 16) << 2 << "Hi";
        QTest::newRow("code alone") << QByteArray("ASCII\0\0\0", 8) << 2 << "";
        // Under 8 bytes there is no full code, so the entry stays type 7 with no text.
        QTest::newRow("7 bytes stay undefined") << QByteArray("ASCII\0\0", 7) << 7 << "";
        // Without a byte-order mark UNICODE is read in the segment's byte order, little-endian
        // here: H, then the code unit E9, then a zero that ends the text.
        QTest::newRow("UNICODE little-endian")
            << QByteArray("UNICODE\0H\0\xE9\0\0\0x\0", 16) << 2 << QString::fromUtf8("H\xC3\xA9");
        QTest::newRow("UNICODE with big-endian mark")
            << QByteArray("UNICODE\0\xFE\xFF\0H\0i", 14) << 2 << "Hi";
        QTest::newRow("UNICODE with little-endian mark")
            << QByteArray("UNICODE\0\xFF\xFEO\0k\0", 14) << 2 << "Ok";
        QTest::newRow("UNICODE odd byte left out") << QByteArray("UNICODE\0A\0B", 11) << 2 << "A";
        // JIS and other codes are left as type 7 with no text.
        QTest::newRow("other code") << QByteArray("JIS\0\0\0\0\0abc", 11) << 7 << "";
    }
    void userComment() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        QFETCH(QString, text);
        ExifWriter w(true);
        const quint32 exif = w.addIfd({ExifEntry::undefined(37510, bytes)});
        w.setIfd0(w.addIfd({ExifEntry::pointer(34665, exif)}));
        JpegExifInfo info;
        QCOMPARE(parseCopy(info, jpegWith({w.segment()})), int(ExifParseOk));
        const ExifTagEntry entry = info.tags.value(37510);
        QCOMPARE(entry.type, type);
        QCOMPARE(entry.text, text);
        // The raw bytes stay available, with one zero after them, whatever the code.
        QCOMPARE(entry.bytes, bytes + QByteArray(1, '\0'));
    }

    void makerNotes_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("le");
        QTest::addColumn<bool>("makerLe");
        QTest::addColumn<bool>("recognised");
        // The header's leading name decides recognition; the third row also covers a big-endian
        // outer TIFF.
        QTest::newRow("Panasonic") << QByteArray("Panasonic") << true << true << true;
        QTest::newRow("LEICA in capitals") << QByteArray("LEICA") << true << true << true;
        QTest::newRow("Yuneec, big-endian") << QByteArray("Yuneec") << false << false << true;
        // Outer TIFF big-endian, maker IFD little-endian: the maker values are still read
        // correctly, so the maker IFD is read in its own order.
        QTest::newRow("maker IFD in the other byte order")
            << QByteArray("Panasonic") << false << true << true;
        QTest::newRow("another maker") << QByteArray("Nikon") << true << true << false;
    }
    void makerNotes() {
        QFETCH(QByteArray, header);
        QFETCH(bool, le);
        QFETCH(bool, makerLe);
        QFETCH(bool, recognised);
        JpegExifInfo info;
        QCOMPARE(parseCopy(info, jpegWith({makerNoteSegment(header, le, makerLe, "LUMIX G 20/F1.7")})),
                 int(ExifParseOk));
        // 0x980051 is the key for maker tag 0x51, the lens text.
        QCOMPARE(tagValueKind(info.tags, 0x980051), recognised ? int(TagKindText) : int(TagKindNone));
        QCOMPARE(tagText(info.tags, 0x980051), recognised ? QString("LUMIX G 20/F1.7") : QString());
        if (recognised)
            QCOMPARE(info.tags.value(0x980052).ints, QVector<int>{7});
        // For an unrecognised maker no key reaches makerNoteKeyOffset, so nothing of the maker IFD
        // is stored.
        for (uint key : info.tags.keys())
            QVERIFY(recognised || key < makerNoteKeyOffset);
        // ExposureTime 1/250 in the Exif IFD is read in every case.
        QCOMPARE(info.tags.value(33434).reals, QVector<double>{0.004});
    }

    void gpsAndInterop() {
        ExifWriter w(false);
        // Big-endian GPS IFD: latitude 48/1, 51/1, 2400/100 gives 48, 51 and 24; altitude 3505/10
        // gives 350.5; time 5/2 gives 2.5 seconds.
        const quint32 gps = w.addIfd({
            ExifEntry::ascii(1, "N"),
            ExifEntry::numeric(2, 5, {48, 1, 51, 1, 2400, 100}),
            ExifEntry::ascii(3, "E"),
            ExifEntry::numeric(4, 5, {2, 1, 21, 1, 0, 0}),
            ExifEntry{5, 1, 1, {}, QByteArray("\x01", 1)},
            ExifEntry::numeric(6, 5, {3505, 10}),
            ExifEntry::numeric(7, 5, {13, 1, 4, 1, 5, 2}),
            ExifEntry::ascii(9, "A"),
            ExifEntry::raw(17, 5, 3, 0xFFFFFF00u), // out of bounds: ignored
        });
        const quint32 interop = w.addIfd({ExifEntry::ascii(1, "R98")});
        const quint32 exif = w.addIfd({ExifEntry::pointer(40965, interop)});
        // IFD0 points to the Exif and GPS IFDs, and the Exif IFD points to the Interoperability
        // IFD through tag 40965.
        w.setIfd0(w.addIfd({ExifEntry::pointer(34665, exif), ExifEntry::pointer(34853, gps)}));
        JpegExifInfo info;
        QCOMPARE(parseCopy(info, jpegWith({w.segment()})), int(ExifParseOk));
        QVERIFY(info.gpsPresent);
        QCOMPARE(info.latitude[0], 48.0f);
        QCOMPARE(info.latitude[1], 51.0f);
        QCOMPARE(info.latitude[2], 24.0f);
        QCOMPARE(info.latitudeRef, 'N');
        QCOMPARE(info.longitudeRef, 'E');
        // The longitude's seconds of 0/0 read as 0.
        QCOMPARE(info.longitude[2], 0.0f);
        QCOMPARE(int(info.altitudeRef), 1);
        QCOMPARE(info.altitude, 350.5f);
        QCOMPARE(info.gpsTime[2], 2.5f);
        QCOMPARE(info.gpsStatus, 'A');
        QVERIFY(!info.tags.contains(2)); // GPS entries are not stored
        // Interoperability tags are shifted by interopKeyOffset, so its tag 1 does not clash with
        // GPS or IFD0 tag 1.
        QCOMPARE(tagText(info.tags, interopKeyOffset + 1), QString("R98"));

        // An empty GPS IFD is not "present".
        ExifWriter none(true);
        const quint32 emptyGps = none.addIfd({});
        none.setIfd0(none.addIfd({ExifEntry::pointer(34853, emptyGps)}));
        JpegExifInfo noGps;
        QCOMPARE(parseCopy(noGps, jpegWith({none.segment()})), int(ExifParseOk));
        QVERIFY(!noGps.gpsPresent);
    }

    // The previews of real cameras against exiftool's reading of the same bytes: every IFD0,
    // Exif IFD and Interoperability IFD tag exiftool lists is stored, with the same values for
    // the common ones.
    void realPreviewsMatchExiftool() {
        if (!kCompareWithExiftool)
            QSKIP("compared in the build without sanitizers");
        if (m_real.isEmpty())
            QSKIP("samples folder or exiftool missing");
        for (auto it = m_real.constBegin(); it != m_real.constEnd(); ++it) {
            const QString path = m_dir.filePath("check_" + it.key() + ".jpg");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value());
            file.close();
            JpegExifInfo info;
            QCOMPARE(parseCopy(info, it.value()), int(ExifParseOk));
            const QStringList lines = QString::fromUtf8(
                runExiftool({"-n", "-H", "-G1", "-s", "-IFD0:all", "-ExifIFD:all",
                             "-InteropIFD:all", path})).split('\n', Qt::SkipEmptyParts);
            // More than ten lines shows that exiftool did read the EXIF, so an empty listing
            // cannot pass unnoticed.
            QVERIFY(lines.size() > 10);
            for (const QString& line : lines) {
                // "[IFD0]          0x010f Make                            : Canon"
                const QStringList parts = line.simplified().split(' ');
                bool ok = false;
                const uint tag = parts.value(1).toUInt(&ok, 16);
                QVERIFY(ok);
                // Only Interoperability tags are shifted; IFD0 and Exif IFD tags share plain
                // numbers.
                const uint key = tag + (parts.value(0) == "[InteropIFD]" ? interopKeyOffset : 0);
                QVERIFY2(info.tags.contains(key), qPrintable(it.key() + ": " + line));
            }
            const QStringList values = QString::fromUtf8(
                runExiftool({"-n", "-s3", "-f", "-Make", "-Model", "-DateTimeOriginal",
                             "-ExposureTime", "-ISO", path})).split('\n');
            QCOMPARE(tagText(info.tags, kMake).trimmed(), values.value(0));
            QCOMPARE(tagText(info.tags, kModel).trimmed(), values.value(1));
            QCOMPARE(tagText(info.tags, 36867), values.value(2));
            // ExposureTime is compared within 1e-9 because exiftool prints it as decimal text; ISO
            // (34855) is the first int.
            QVERIFY(std::fabs(info.tags.value(33434).reals.value(0) - values.value(3).toDouble()) < 1e-9);
            QCOMPARE(info.tags.value(34855).ints.value(0), values.value(4).toInt());
        }
    }

    // Truncations at a spread of lengths and seeded byte mutations of the EXIF part of real
    // previews: every parse ends with one of the result codes, without reading outside the
    // buffer (AddressSanitizer reports any such read in the sanitised build).
    void mutatedRealPreviewsStayInsideTheBuffer() {
        QMap<QString, QByteArray> corpus = m_real;
        // A synthetic maker note in the opposite byte order to its TIFF keeps the corpus non-empty
        // when no real previews exist.
        corpus["panasonic"] = jpegWith({makerNoteSegment("Panasonic", true, false, "LENS")});
        const QSet<int> codes{ExifParseOk, ExifNotJpeg, ExifNotFound, ExifBadByteOrder, ExifCorrupt};
        // A fixed seed makes every run mutate the same bytes, so a failure can be repeated.
        QRandomGenerator random(20261214);
        int parsed = 0;
        for (auto it = corpus.constBegin(); it != corpus.constEnd(); ++it) {
            // The EXIF segment and a little beyond it; the rest of a preview is picture data.
            const QByteArray original = it.value().left(72 * 1024);
            // Step 1 + length / 16: every length up to 16, then steps that grow with the length,
            // for example 160 goes to 171.
            for (int length = 0; length < original.size(); length += 1 + length / 16) {
                JpegExifInfo info;
                QVERIFY(codes.contains(parseCopy(info, original.left(length))));
            }
            // Mutations fall in the first 4096 bytes, or anywhere in a shorter sample.
            const int span = qMin(original.size(), 4096);
            for (int round = 0; round < kMutationRounds; ++round) {
                QByteArray mutated = original;
                const int changes = 1 + int(random.bounded(8));
                for (int k = 0; k < changes; ++k) {
                    const int at = int(random.bounded(quint32(span)));
                    // One change in four writes FF, the byte that begins a JPEG marker.
                    mutated[at] = random.bounded(4) == 0 ? char(0xFF) : char(random.bounded(256));
                }
                if (random.bounded(3) == 0)
                    mutated.truncate(int(random.bounded(quint32(mutated.size()))) + 1);
                JpegExifInfo info;
                QVERIFY(codes.contains(parseCopy(info, mutated)));
                ++parsed;
            }
        }
        // The synthetic entry alone gives kMutationRounds parses, so fewer means the loop did not
        // run.
        QVERIFY(parsed >= kMutationRounds);
    }
};

QTEST_GUILESS_MAIN(TestJpegExif)
#include "test_jpeg_exif.moc"
