#pragma once
// Helpers of the conversion tests: running the outside checkers, reading their 16-bit PGM
// dumps, finding one picture inside another, reading a tag of a written DNG's first directory,
// and building small CFA DNG files whose former colour channels differ only in gain.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/ljpeg_writer.h"
#include "support/tiff_builder.h"

namespace conversiontest {

struct Picture {
    int width = 0;
    int height = 0;
    QVector<quint16> samples;
    quint16 at(int row, int column) const { return samples[row * width + column]; }
};

inline QByteArray runTool(const QString& program, const QStringList& arguments,
                          int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// A binary 16-bit PGM as dcraw -D -4 -c writes it (big-endian samples).
inline Picture parsePgm(const QByteArray& bytes) {
    Picture picture;
    QList<QByteArray> fields;
    int position = 0;
    while (fields.size() < 4 && position < bytes.size()) {
        while (position < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[position])))
            ++position;
        const int start = position;
        while (position < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[position])))
            ++position;
        fields.append(bytes.mid(start, position - start));
    }
    ++position;
    if (fields.size() < 4 || fields[0] != "P5")
        return picture;
    picture.width = fields[1].toInt();
    picture.height = fields[2].toInt();
    const int count = picture.width * picture.height;
    if (bytes.size() - position < count * 2)
        return Picture();
    picture.samples.resize(count);
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData() + position);
    for (int i = 0; i < count; ++i)
        picture.samples[i] = qFromBigEndian<quint16>(data + 2 * i);
    return picture;
}

inline Picture dcrawRawDump(const QString& path) {
    return parsePgm(runTool(QStringLiteral("dcraw"),
                            {QStringLiteral("-D"), QStringLiteral("-4"), QStringLiteral("-t"),
                             QStringLiteral("0"), QStringLiteral("-c"), path}));
}

// Where `inner` lies inside `outer` (row, column), or (-1, -1).
inline QPair<int, int> findInside(const Picture& outer, const Picture& inner) {
    for (int top = 0; top + inner.height <= outer.height; ++top)
        for (int left = 0; left + inner.width <= outer.width; ++left) {
            bool same = true;
            for (int row = 0; row < inner.height && same; ++row)
                for (int column = 0; column < inner.width; ++column)
                    if (outer.at(top + row, left + column) != inner.at(row, column)) {
                        same = false;
                        break;
                    }
            if (same)
                return {top, left};
        }
    return {-1, -1};
}

// The value bytes of one tag of the first directory of a little- or big-endian TIFF file.
inline QByteArray firstDirectoryTag(const QString& path, quint16 wanted) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (bytes.size() < 8)
        return {};
    const bool little = bytes[0] == 'I';
    auto u16 = [&](qint64 at) {
        return little ? qFromLittleEndian<quint16>(data + at) : qFromBigEndian<quint16>(data + at);
    };
    auto u32 = [&](qint64 at) {
        return little ? qFromLittleEndian<quint32>(data + at) : qFromBigEndian<quint32>(data + at);
    };
    const qint64 directory = u32(4);
    if (directory + 2 > bytes.size())
        return {};
    const int entries = u16(directory);
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + 12 * i;
        if (entry + 12 > bytes.size())
            return {};
        if (u16(entry) != wanted)
            continue;
        const quint32 count = u32(entry + 4);
        const qint64 offset = count <= 4 ? entry + 8 : u32(entry + 8);
        if (offset + count > bytes.size())
            return {};
        return bytes.mid(static_cast<int>(offset), static_cast<int>(count));
    }
    return {};
}

// A CFA DNG (RGGB, 16-bit samples in one uncompressed strip, or 12-bit lossless JPEG) of a
// smooth scene with noise, as a colour camera whose filters were removed records it: the four
// former channels differ only by their gains, which may drift linearly from the left edge
// (gainLeft) to the right (gainRight). Samples are held to 0..4095 whatever the black and white
// levels the file gives.
struct MonochromeSpec {
    unsigned width = 1536;
    unsigned height = 1024;
    std::uint32_t black = 256;
    std::uint32_t whiteLevel = 4095;
    double gainLeft[4] = {1.0, 0.93, 1.08, 0.97};
    double gainRight[4] = {1.0, 0.93, 1.08, 0.97};
    double noise = 4.0; // standard deviation; 0 for none
    bool flat = false;  // a flat scene 1200 above black instead of the ramp
    bool lossless = false;
    std::uint32_t seed = 7;
};

inline std::vector<std::uint8_t> monochromeDng(const MonochromeSpec& spec) {
    std::mt19937 rng(spec.seed);
    std::normal_distribution<double> noise(0.0, spec.noise > 0.0 ? spec.noise : 1.0);
    std::vector<std::uint16_t> samples;
    samples.reserve(std::size_t(spec.width) * spec.height);
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t(spec.width) * spec.height * 2);
    for (unsigned y = 0; y < spec.height; ++y)
        for (unsigned x = 0; x < spec.width; ++x) {
            const int channel = int((y & 1) * 2 + (x & 1));
            const double across = double(x) / double(spec.width - 1);
            const double gain = spec.gainLeft[channel] +
                                (spec.gainRight[channel] - spec.gainLeft[channel]) * across;
            // A smooth scene: a diagonal ramp from 600 to 2400 above black.
            const double scene =
                spec.flat ? 1200.0 : 600.0 + 1800.0 * (0.5 * across + 0.5 * double(y) / spec.height);
            double value = spec.black + scene * gain + (spec.noise > 0.0 ? noise(rng) : 0.0);
            value = std::min(4095.0, std::max(0.0, std::round(value)));
            const auto sample = static_cast<std::uint16_t>(value);
            samples.push_back(sample);
            pixels.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            pixels.push_back(static_cast<std::uint8_t>(sample >> 8));
        }

    rawtest::TiffBuilder b(true);
    b.bytes(0, 0xC612, {1, 4, 0, 0});
    b.ascii(0, 0x010F, "Canon");
    b.ascii(0, 0x0110, "Canon EOS 5D");
    b.ascii(0, 0xC614, "Canon EOS 5D");
    b.longs(0, 0x00FE, {0});
    b.longs(0, 0x0100, {spec.width});
    b.longs(0, 0x0101, {spec.height});
    b.shorts(0, 0x0102, {spec.lossless ? 12u : 16u});
    b.shorts(0, 0x0103, {spec.lossless ? 7u : 1u});
    b.shorts(0, 0x0106, {32803});
    b.shorts(0, 0x0115, {1});
    b.shorts(0, 0x0112, {1});
    b.shorts(0, 0x828D, {2, 2});
    b.bytes(0, 0x828E, {0, 1, 1, 2});
    b.longs(0, 0xC61D, {spec.whiteLevel});
    b.shorts(0, 0xC619, {1, 1});
    b.longs(0, 0xC61A, {spec.black});
    // Lossless JPEG as two interleaved components, so that each sample is predicted from its
    // left neighbour of the same colour.
    const int strip = spec.lossless
                          ? b.blob(rawtest::encodeLjpeg(samples, spec.width / 2, spec.height, 2, 12,
                                                        rawtest::smallDifferencesTable()))
                          : b.blob(pixels);
    b.longs(0, 0x0116, {spec.height});
    b.blobOffsets(0, 0x0111, {strip}, 0x0117);
    return b.build();
}

// A CFA DNG (16-bit samples in one uncompressed strip) of a flat scene: every sample is its
// position's black plus `signal`. The four blacks are given per 2 x 2 position, row by row, and
// the filter colours (0 red, 1 green, 2 blue) of the same positions; orientation, make, model
// and the date are the IFD0 tags (none when empty or 0).
struct FlatCfaSpec {
    unsigned width = 1024;
    unsigned height = 512;
    std::vector<std::uint8_t> cfa = {0, 1, 1, 2};
    std::uint32_t blacks[4] = {256, 256, 256, 256};
    unsigned signal = 1000;
    std::uint16_t orientation = 1;
    const char* make = "Canon";
    const char* model = "Canon EOS 5D";
    const char* date = "";
};

inline std::vector<std::uint8_t> flatCfaDng(const FlatCfaSpec& spec) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t(spec.width) * spec.height * 2);
    for (unsigned y = 0; y < spec.height; ++y)
        for (unsigned x = 0; x < spec.width; ++x) {
            const auto sample =
                static_cast<std::uint16_t>(spec.blacks[(y & 1) * 2 + (x & 1)] + spec.signal);
            pixels.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            pixels.push_back(static_cast<std::uint8_t>(sample >> 8));
        }
    rawtest::TiffBuilder b(true);
    b.bytes(0, 0xC612, {1, 4, 0, 0});
    if (spec.make[0] != 0)
        b.ascii(0, 0x010F, spec.make);
    if (spec.model[0] != 0)
        b.ascii(0, 0x0110, spec.model);
    if (spec.date[0] != 0)
        b.ascii(0, 0x0132, spec.date);
    b.longs(0, 0x00FE, {0});
    b.longs(0, 0x0100, {spec.width});
    b.longs(0, 0x0101, {spec.height});
    b.shorts(0, 0x0102, {16});
    b.shorts(0, 0x0103, {1});
    b.shorts(0, 0x0106, {32803});
    b.shorts(0, 0x0115, {1});
    if (spec.orientation != 0)
        b.shorts(0, 0x0112, {spec.orientation});
    b.shorts(0, 0x828D, {2, 2});
    b.bytes(0, 0x828E, spec.cfa);
    b.longs(0, 0xC61D, {65535});
    b.shorts(0, 0xC619, {2, 2});
    b.longs(0, 0xC61A, {spec.blacks[0], spec.blacks[1], spec.blacks[2], spec.blacks[3]});
    const int strip = b.blob(pixels);
    b.longs(0, 0x0116, {spec.height});
    b.blobOffsets(0, 0x0111, {strip}, 0x0117);
    return b.build();
}

// exiftool's values of the given tags (printed without names, one per line).
inline QStringList exiftoolValues(const QString& path, const QStringList& tags) {
    QStringList arguments = {QStringLiteral("-s"), QStringLiteral("-s"), QStringLiteral("-s")};
    arguments += tags;
    arguments.append(path);
    return QString::fromUtf8(runTool(QStringLiteral("exiftool"), arguments))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace conversiontest
