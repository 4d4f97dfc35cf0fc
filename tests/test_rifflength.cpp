// Lengths from a file's own data where its header says otherwise: WAVs cut short and clips
// whose header counts no frames, as bytes, and as the real mpv device shows them from its open.
#include "TestSupport.h"
#include "platform/MMControl.h"
#include "platform/media/MpvChain.h"
#include "platform/media/MpvDevice.h"
#include "platform/media/RiffLength.h"
#include "tools/DemoMedia.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

using namespace zypo;
using namespace zypo::test;

namespace {

QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(v, b.data());
    return b;
}

QByteArray chunk(const QByteArray& id, const QByteArray& body) {
    QByteArray c = id + le32(static_cast<quint32>(body.size())) + body;
    if (body.size() & 1)
        c += '\0';
    return c;
}

/// A μ-law WAV (8 kHz mono, 8000 bytes a second) whose header claims `claimedMs` and which
/// holds `heldMs` of it. As its writers do for a compressed format, a "fact" chunk gives the
/// sample count, and decoders believe it.
QByteArray muLawWav(int claimedMs, int heldMs) {
    const QByteArray fmt = le16(7) + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8);
    QByteArray data = le32(static_cast<quint32>(8 * claimedMs));
    data += QByteArray(8 * heldMs, '\x7f');
    const QByteArray fact = chunk("fact", le32(static_cast<quint32>(8 * claimedMs)));
    const QByteArray body = "WAVE" + chunk("fmt ", fmt) + fact + "data" + data;
    return "RIFF" + le32(static_cast<quint32>(4 + 8 + fmt.size() + fact.size() + 8 + 8 * claimedMs)) + body;
}

qint64 ownLength(const QByteArray& file) {
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return riffOwnLengthMs(file.left(FileHeadBytes), buffer, file.size());
}

/// Sets the 32-bit field `at` bytes into the body of every chunk named `id` to `value`.
void patchEvery(QByteArray& file, const QByteArray& id, int at, quint32 value) {
    for (qsizetype i = file.indexOf(id); i >= 0; i = file.indexOf(id, i + 1))
        qToLittleEndian<quint32>(value, file.data() + i + 8 + at);
}

/// A clip's header as old tools wrote it: no frames counted, in the main header or any stream's.
QByteArray withoutFrameCounts(QByteArray avi) {
    patchEvery(avi, "avih", 16, 0); // dwTotalFrames
    patchEvery(avi, "strh", 32, 0); // dwLength
    patchEvery(avi, "dmlh", 0, 0);  // the OpenDML total
    return avi;
}

} // namespace

TEST(RiffLength, AWavCutShortIsAsLongAsTheDataItHolds) {
    // Half of a 4 s μ-law WAV: 1.9 s held.
    EXPECT_EQ(ownLength(muLawWav(4000, 1900)), 1900);
    // 16-bit stereo PCM cut inside a sample frame: only whole frames count.
    QByteArray pcm = demo::toneWav(440, 4000, 2, 22050);
    const qsizetype dataAt = pcm.indexOf("data") + 8;
    pcm.truncate(dataAt + 22050 * 4 + 3); // a second and three bytes
    EXPECT_EQ(ownLength(pcm), 1000);
    // A whole file, and one with something after its data, keep the header's length.
    EXPECT_EQ(ownLength(muLawWav(2000, 2000)), 0);
    EXPECT_EQ(ownLength(demo::toneWav(440, 500, 1, 22050) + chunk("LIST", "INFO")), 0);
}

TEST(RiffLength, WhatCannotBeBelievedGivesNoLength) {
    // No format before the data, a rate of 0, no RIFF, nothing: the decoder's length stands.
    QByteArray noFormat = "RIFF" + le32(100) + "WAVE" + "data" + le32(8000) + QByteArray(100, 'x');
    EXPECT_EQ(ownLength(noFormat), 0);
    QByteArray zeroRate = muLawWav(4000, 100);
    qToLittleEndian<quint32>(0, zeroRate.data() + 12 + 8 + 8); // nAvgBytesPerSec
    EXPECT_EQ(ownLength(zeroRate), 0);
    EXPECT_EQ(ownLength(QByteArray("RIFX", 4)), 0);
    EXPECT_EQ(ownLength(QByteArray()), 0);
    // A chunk that claims four gigabytes before the data: the walk stops, nothing is read.
    EXPECT_EQ(ownLength("RIFF" + le32(0xFFFFFFFF) + "WAVE" + "JUNK" + le32(0xFFFFFFF0) + QByteArray(64, 'j')),
              0);
}

TEST(RiffLength, AClipWhoseHeaderCountsNoFramesIsMeasuredByItsIndex) {
    QTemporaryDir dir;
    const QString made = ffmpegClip(dir, QStringLiteral("made.avi"), QStringLiteral("mjpeg"),
                                    QStringLiteral("96x72"), QStringLiteral("pcm_u8"), 22050, 1, 4.0);
    QFile f(made);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray avi = f.readAll();
    // Counted frames: the header is believed.
    EXPECT_EQ(ownLength(avi), 0);
    // Uncounted: 40 frames at 10 a second in idx1, and 4 s of 22,050 bytes a second of sound.
    const QByteArray uncounted = withoutFrameCounts(avi);
    EXPECT_EQ(ownLength(uncounted), 4000);
    // An index that claims far more than the file holds: what is there is counted.
    QByteArray claims = uncounted;
    const qsizetype idx1 = claims.indexOf("idx1");
    ASSERT_GT(idx1, 0);
    qToLittleEndian<quint32>(0xFFFFFFF0, claims.data() + idx1 + 4);
    EXPECT_EQ(ownLength(claims), 4000);
    // The index cut off with the file: the chunks it still lists.
    EXPECT_GT(ownLength(uncounted.left(idx1 + 8 + 16 * 20)), 0);
    EXPECT_LT(ownLength(uncounted.left(idx1 + 8 + 16 * 20)), 4000);
    // No index at all: nothing to go by.
    EXPECT_EQ(ownLength(uncounted.left(idx1)), 0);
}

TEST(RiffLength, AnOpenDmlIndexCountsItsPartsOrTheirOwnEntries) {
    // One picture stream at 25 frames a second: a part that says it holds 50 frames, and one
    // that says nothing, whose own index chunk lists 25.
    const QByteArray avih = le32(40000) + QByteArray(12, '\0') + le32(0) + QByteArray(36, '\0');
    const QByteArray strh =
        "vids" + QByteArray(16, '\0') + le32(1) + le32(25) + le32(0) + le32(0) + QByteArray(20, '\0');
    QByteArray head = "RIFF" + le32(0) + "AVI ";
    const auto indx = [](quint64 secondPart) {
        QByteArray body =
            le16(4) + QByteArray(1, '\0') + QByteArray(1, '\0') + le32(2) + "00dc" + QByteArray(12, '\0');
        QByteArray first(8, '\0'), second(8, '\0');
        qToLittleEndian<quint64>(1000, first.data());
        qToLittleEndian<quint64>(secondPart, second.data());
        body += first + le32(0) + le32(50) + second + le32(0) + le32(0);
        return chunk("indx", body);
    };
    // The second part's index chunk sits right after the headers.
    const QByteArray strlWithout = chunk("strh", strh) + chunk("strf", QByteArray(40, '\0'));
    const qsizetype headersSize =
        12 + 12 + chunk("avih", avih).size() + 12 + strlWithout.size() + indx(0).size();
    const QByteArray hdrl =
        chunk("LIST", "hdrl" + chunk("avih", avih) + chunk("LIST", "strl" + strlWithout + indx(headersSize)));
    QByteArray file = head + hdrl;
    ASSERT_EQ(file.size(), headersSize);
    file += "ix00" + le32(24) + le16(2) + QByteArray(1, '\0') + QByteArray(1, '\x01') + le32(25) + "00dc" +
            QByteArray(12, '\0');
    EXPECT_EQ(ownLength(file), 3000);
    // A part said to lie beyond the file's end adds nothing.
    const QByteArray beyond =
        head +
        chunk("LIST", "hdrl" + chunk("avih", avih) + chunk("LIST", "strl" + strlWithout + indx(1ull << 40)));
    EXPECT_EQ(ownLength(beyond), 2000);
}

TEST(RiffLength, TheDeviceShowsTheTrueLengthFromItsOpen) {
    QTemporaryDir dir;
    const QString wav = writeIn(dir, QStringLiteral("cut.wav"), muLawWav(4000, 1900));
    const QString made = ffmpegClip(dir, QStringLiteral("made.avi"), QStringLiteral("mjpeg"),
                                    QStringLiteral("96x72"), QStringLiteral("pcm_u8"), 22050, 1, 4.0);
    QFile f(made);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString avi = writeIn(dir, QStringLiteral("uncounted.avi"), withoutFrameCounts(f.readAll()));
    EXPECT_EQ(riffFacts(avi).lengthMs, 4000);
    const MpvOutputConfig out{.audio = QStringLiteral("null"), .video = QStringLiteral("null")};
    {
        MpvDevice d(out);
        ASSERT_EQ(d.open(wav), 0);
        EXPECT_EQ(d.length(), 1900);
        // It plays what is there, and its length stays what the data gave.
        QSignalSpy done(&d, &MediaDevice::finished);
        ASSERT_EQ(d.play(), 0);
        ASSERT_TRUE(waitFor(done));
        EXPECT_EQ(d.length(), 1900);
    }
    {
        MpvDevice d(out);
        ASSERT_EQ(d.open(avi), 0);
        EXPECT_EQ(d.length(), 4000);
    }
    // The transport's one question to the disk brings the length with the file's head.
    ItemFile item = MMControl::readFileHead(avi);
    EXPECT_EQ(item.ownLengthMs, 4000);
}
