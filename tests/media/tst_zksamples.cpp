/*
 * Checks WAV loading and saving for ZKSamples against independent references. Python scripts run
 * through python3 read or write the same files, and ffmpeg makes multi-channel tone files. A load
 * keeps only the first channel, so each load is compared with the reference's frame count and
 * first-channel samples. Hand-built headers from wavHeader drive the refusal, truncation and empty
 * cases, and most failing loads must leave the target structure as it was. Scratch files live in
 * ZKTest::scratchDir() and are rewritten for each row.
 */
#include <QtTest>

#include "zksamples.h"
#include "zktestutils.h"

#include <vector>

namespace {

// Reads a WAV file without libsndfile: channel count, rate, frame count and
// the first channel's samples, parsed from the RIFF chunks by Python.
const char *kReferenceReader = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
assert d[:4] == b'RIFF' and d[8:12] == b'WAVE'
p = 12
ch = rate = None
while p + 8 <= len(d):
    cid = d[p:p+4]
    n = struct.unpack('<I', d[p+4:p+8])[0]
    body = d[p+8:p+8+n]
    if cid == b'fmt ':
        ch, rate = struct.unpack('<HI', body[2:8])
    elif cid == b'data':
        frames = len(body) // (2 * ch)
        s = struct.unpack('<%dh' % (frames * ch), body[:frames * ch * 2])
        sys.stdout.buffer.write(b'%d %d %d\n' % (ch, rate, frames))
        sys.stdout.buffer.write(struct.pack('<%dh' % frames, *s[0::ch]))
        break
    p += 8 + n + (n & 1)
)";

// Writes a 16-bit WAV file with Python's wave module from interleaved samples.
const char *kReferenceWriter = R"(
import struct, sys, wave
ch, rate = int(sys.argv[2]), int(sys.argv[3])
data = sys.stdin.buffer.read()
w = wave.open(sys.argv[1], 'wb')
w.setnchannels(ch); w.setsampwidth(2); w.setframerate(rate)
w.writeframes(data)
w.close()
)";

// Runs the script with python3 -c and passes `arguments` after it, so sys.argv[1] is the first of
// them. It feeds `input` on stdin and returns stdout. If the interpreter does not start within 30
// s the result is empty. A non-zero exit only prints stderr as a warning, so callers must judge
// the output themselves.
QByteArray runPython(const char *script, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    if (!process.waitForStarted(30000))
        return QByteArray();
    process.write(input);
    // Closing stdin lets the writer script's sys.stdin.buffer.read() return; otherwise that script
    // would block until the 60 s wait ran out.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    if (process.exitCode() != 0)
        qWarning() << process.readAllStandardError();
    return process.readAllStandardOutput();
}

// What the Python reader reports: channel count, rate, frame count and the first channel's
// samples. All fields stay zero or empty when the output had no header line.
struct Reference
{
    int channels = 0;
    int rate = 0;
    qint64 frames = 0;
    std::vector<qint16> first;
};

// Splits the reader's output at the first newline. The text before it is "channels rate frames",
// and the bytes after it are the first channel as 16-bit values copied straight into `first`. For
// a 1000-frame stereo file the body is 2000 bytes, so `first` gets 1000 entries.
Reference readReference(const QString &path)
{
    Reference ref;
    const QByteArray out = runPython(kReferenceReader, {path});
    const qsizetype eol = out.indexOf('\n');
    if (eol < 0)
        return ref;
    const QList<QByteArray> head = out.left(eol).split(' ');
    ref.channels = head.value(0).toInt();
    ref.rate = head.value(1).toInt();
    ref.frames = head.value(2).toLongLong();
    const QByteArray body = out.mid(eol + 1);
    // Integer division by 2 drops an odd trailing byte, so the memcpy never reads past the body.
    ref.first.resize(size_t(body.size() / 2));
    memcpy(ref.first.data(), body.constData(), ref.first.size() * 2);
    return ref;
}

// A WAV file of `channels` different tones made by the ffmpeg program.
QString makeTones(const QString &name, int channels, double seconds, int rate)
{
    QStringList exprs;
    // Channel c gets amplitude 0.1*(c+1) and frequency 200+110*c Hz; channel 2, for example, is
    // 0.3*sin(2*PI*420*t). Because the channels differ, a load that took any channel but the first
    // would not match the reference.
    for (int c = 0; c < channels; ++c)
        exprs << QStringLiteral("%1*sin(2*PI*%2*t)").arg(0.1 * (c + 1)).arg(200 + 110 * c);
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    // Removing the file first means a failed ffmpeg run cannot leave an earlier file here for the
    // test to read.
    QFile::remove(path);
    const bool ok = ZKTest::runFfmpeg({"-f", "lavfi", "-i",
                                       QStringLiteral("aevalsrc=exprs=%1:s=%2:d=%3").arg(exprs.join('|')).arg(rate).arg(seconds),
                                       "-c:a", "pcm_s16le", path});
    // An empty path is the failure signal that callers check with isEmpty().
    return ok ? path : QString();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // Returns empty when the file cannot be opened, so a missing file compares equal to an empty
    // one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate replaces earlier content; saveMatchesReference relies on this to plant a stale file
    // that the save must replace.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray le32(quint32 v)
{
    // Stored little-endian regardless of the host, as RIFF fields are.
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}

// A PCM WAV header with the given fields and `dataBytes` bytes of data claimed.
QByteArray wavHeader(quint16 channels, quint32 rate, quint32 dataBytes)
{
    // This is the 16-byte fmt body: format 1 (PCM), channels, rate, byte rate rate*channels*2,
    // block align channels*2, and 16 bits. For 2 channels at 2000 Hz the byte rate is 8000 and the
    // block align is 4.
    QByteArray fmt = le16(1) + le16(channels) + le32(rate) + le32(rate * channels * 2) + le16(channels * 2) + le16(16);
    // The RIFF size is 36 + dataBytes: 4 bytes for WAVE, 24 for the fmt chunk with its header, and
    // 8 for the data chunk header. The whole header is therefore 44 bytes, the size
    // saveMatchesReference expects before the samples.
    return "RIFF" + le32(36 + dataBytes) + "WAVE" + "fmt " + le32(16) + fmt + "data" + le32(dataBytes);
}

} // namespace

class TestZKSamples : public QObject
{
    Q_OBJECT

private slots:
    // resize zero-fills. A refused size (negative or above kMaxCount) frees the buffer and sets
    // count to 0 instead of keeping the old one. channels and sampleRate survive every resize,
    // including a refused one.
    void resize()
    {
        ZKSamples samples;
        samples.channels = 3;
        samples.sampleRate = 44100;
        QVERIFY(samples.resize(10));
        QCOMPARE(samples.count, 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(samples.data[i], qint16(0));
        QVERIFY(!samples.resize(-1));
        QVERIFY(!samples.data);
        QCOMPARE(samples.count, 0);
        QVERIFY(!samples.resize(ZKSamples::kMaxCount + 1));
        QVERIFY(!samples.data);
        QVERIFY(samples.resize(0));
        QCOMPARE(samples.count, 0);
        QCOMPARE(samples.channels, 3);
        QCOMPARE(samples.sampleRate, 44100);

        QVERIFY(samples.resize(4));
        // The move leaves the source empty, with data null and count 0, while `moved` holds the 4
        // samples.
        ZKSamples moved(std::move(samples));
        QCOMPARE(moved.count, 4);
        QVERIFY(!samples.data);
        QCOMPARE(samples.count, 0);
    }

    // The first channel of files with 1, 2 and 6 channels, longer than one read.
    void loadFirstChannel_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::newRow("mono") << 1 << 8000;
        QTest::newRow("stereo") << 2 << 44100;
        QTest::newRow("six") << 6 << 8000;
        // 5 s at 2000 Hz is only 10000 frames; the rate < 8000 clause below lets this row through
        // the length check.
        QTest::newRow("five") << 5 << 2000;
    }
    void loadFirstChannel()
    {
        QFETCH(int, channels);
        QFETCH(int, rate);
        const QString path = makeTones(QStringLiteral("tones%1.wav").arg(channels), channels, 5.0, rate);
        QVERIFY(!path.isEmpty());
        const Reference ref = readReference(path);
        QCOMPARE(ref.channels, channels);
        // 5 s at 8000 Hz gives 40000 frames, over the 32768 threshold, so the other rows really
        // are long files.
        QVERIFY(ref.frames > 32768 || rate < 8000);

        ZKSamples samples;
        QVERIFY(loadSamplesFromWav(path, &samples));
        QCOMPARE(samples.channels, channels);
        QCOMPARE(samples.sampleRate, rate);
        QCOMPARE(samples.count, ref.frames);
        // Compares count*2 bytes, so the loaded buffer must equal the reference's first channel
        // sample for sample.
        QVERIFY(memcmp(samples.data, ref.first.data(), ref.first.size() * 2) == 0);
    }

    void loadMaximumFrames_data()
    {
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("all") << qint64(0) << qint64(1000);
        QTest::newRow("fewer") << qint64(400) << qint64(400);
        QTest::newRow("more than the file") << qint64(5000) << qint64(1000);
        // A zero maximum and a negative maximum both mean "all frames", and a maximum above the
        // file's length gives what the file has.
        QTest::newRow("negative means all") << qint64(-3) << qint64(1000);
    }
    void loadMaximumFrames()
    {
        QFETCH(qint64, maximum);
        QFETCH(qint64, expected);
        // 0.125 s at 8000 Hz is 1000 frames, confirmed against the reference just below.
        const QString path = makeTones(QStringLiteral("stereo1000.wav"), 2, 0.125, 8000);
        QVERIFY(!path.isEmpty());
        const Reference ref = readReference(path);
        QCOMPARE(ref.frames, qint64(1000));
        ZKSamples samples;
        QVERIFY(loadSamplesFromWav(path, &samples, maximum));
        QCOMPARE(samples.count, expected);
        QCOMPARE(samples.channels, 2);
        QCOMPARE(samples.sampleRate, 8000);
        // Only `expected` samples are compared, so a capped load must return the file's leading
        // frames.
        QVERIFY(memcmp(samples.data, ref.first.data(), size_t(expected) * 2) == 0);
    }

    // Exactly the bytes Python's wave module writes for the same samples.
    void saveMatchesReference_data()
    {
        QTest::addColumn<int>("which"); // 1 left, 2 right, 3 both
        QTest::newRow("left only") << 1;
        QTest::newRow("right only") << 2;
        QTest::newRow("stereo") << 3;
    }
    // Saves one or two channels of 1001 samples with saveSamplesToWav and has Python's wave module
    // write the same interleaved bytes. The two files must be identical, and the saved one is then
    // loaded back.
    void saveMatchesReference()
    {
        QFETCH(int, which);
        const int count = 1001;
        std::vector<qint16> left(count), right(count);
        for (int i = 0; i < count; ++i) {
            // (i*97) % 65536 - 32768 spreads values across the signed range: i = 0 gives -32768
            // and i = 1 gives -32671.
            left[size_t(i)] = qint16((i * 97) % 65536 - 32768);
            // -i*13 is a falling ramp down to -13000, unlike the left channel, so a channel mix-up
            // shows.
            right[size_t(i)] = qint16(-i * 13);
        }
        QByteArray interleaved;
        for (int i = 0; i < count; ++i) {
            // Only the selected channels are interleaved, left before right, matching the frame
            // layout the reference writer receives.
            if (which & 1)
                interleaved += le16(quint16(left[size_t(i)]));
            if (which & 2)
                interleaved += le16(quint16(right[size_t(i)]));
        }
        const int channels = which == 3 ? 2 : 1;
        const QString ours = ZKTest::scratchDir() + QStringLiteral("/ours.wav");
        const QString theirs = ZKTest::scratchDir() + QStringLiteral("/theirs.wav");
        // A stale file with other content: the save must replace it entirely.
        writeBytes(ours, "an older file that must go");
        // A null pointer leaves that channel out, so one non-null pointer makes a mono file and
        // two make stereo.
        QVERIFY(saveSamplesToWav((which & 1) ? left.data() : nullptr, (which & 2) ? right.data() : nullptr, count,
                                 2000, ours));
        runPython(kReferenceWriter, {theirs, QString::number(channels), "2000"}, interleaved);
        const QByteArray expected = fileBytes(theirs);
        // 44 header bytes plus count*channels*2 data bytes: 2046 for mono, 4048 for stereo.
        QCOMPARE(expected.size(), 44 + count * channels * 2);
        QCOMPARE(fileBytes(ours), expected);

        ZKSamples back;
        QVERIFY(loadSamplesFromWav(ours, &back));
        QCOMPARE(back.count, qint64(count));
        QCOMPARE(back.channels, channels);
        // When only the right channel was saved, it is the file's first channel.
        const std::vector<qint16> &first = (which & 1) ? left : right;
        QVERIFY(memcmp(back.data, first.data(), size_t(count) * 2) == 0);
    }

    // Null for both channels, a negative count and a zero rate are each refused without touching
    // the existing file, which still reads "keep" afterwards.
    void saveRefusals()
    {
        const QString path = ZKTest::scratchDir() + QStringLiteral("/refused.wav");
        writeBytes(path, "keep");
        const qint16 one[2] = {1, 2};
        QVERIFY(!saveSamplesToWav(nullptr, nullptr, 2, 2000, path));
        QVERIFY(!saveSamplesToWav(one, nullptr, -1, 2000, path));
        QVERIFY(!saveSamplesToWav(one, nullptr, 2, 0, path));
        QCOMPARE(fileBytes(path), QByteArray("keep"));
        // The folder does not exist, so even valid samples cannot be saved there.
        QVERIFY(!saveSamplesToWav(one, one, 2, 2000, ZKTest::scratchDir() + QStringLiteral("/no/such/dir/x.wav")));
    }

    // Unreadable or absurd files fail and leave the structure as it was.
    void loadRefusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not a wav") << QByteArray("this is plain text, not a RIFF file at all....") << true;
        // Twenty bytes end right after the fmt chunk's size field, before any of its fields.
        QTest::newRow("cut header") << wavHeader(1, 2000, 8).left(20) << true;
        QTest::newRow("huge rate") << wavHeader(1, 0x7FFFFFF0u, 8) + QByteArray(8, 1) << true;
        QTest::newRow("zero rate") << wavHeader(1, 0, 8) + QByteArray(8, 1) << true;
        QTest::newRow("zero channels") << wavHeader(0, 2000, 8) + QByteArray(8, 1) << true;
        // 4000 data bytes are exactly two frames of 1000 channels, so only the channel count is
        // out of bounds.
        QTest::newRow("too many channels") << wavHeader(1000, 2000, 4000) + QByteArray(4000, 1) << true;
    }
    // Seeds the target with recognisable values. Every bad file must then fail without changing
    // count, data, channels or rate.
    void loadRefusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        const QString path = ZKTest::scratchDir() + QStringLiteral("/bad.wav");
        // Clears the file left by the previous row, so the "missing" row really has no file.
        QFile::remove(path);
        if (exists)
            writeBytes(path, bytes);
        ZKSamples samples;
        QVERIFY(samples.resize(3));
        samples.data[1] = 7;
        samples.channels = 9;
        samples.sampleRate = 11;
        QVERIFY(!loadSamplesFromWav(path, &samples));
        QCOMPARE(samples.count, 3);
        QCOMPARE(samples.data[1], qint16(7));
        QCOMPARE(samples.channels, 9);
        QCOMPARE(samples.sampleRate, 11);
    }

    // A data chunk that claims more than the file holds gives what is there.
    void loadTruncated()
    {
        QByteArray data;
        // Six stereo frames: the left values are 100..105 and the right values 0..-5. The header
        // claims 4000 bytes, but only 24 follow.
        for (int i = 0; i < 6; ++i)
            data += le16(quint16(100 + i)) + le16(quint16(-i));
        const QString path = ZKTest::scratchDir() + QStringLiteral("/truncated.wav");
        writeBytes(path, wavHeader(2, 2000, 4000) + data);
        ZKSamples samples;
        QVERIFY(loadSamplesFromWav(path, &samples));
        // 24 bytes at 4 bytes per stereo frame make 6 frames, and only the left values come back.
        QCOMPARE(samples.count, 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(samples.data[i], qint16(100 + i));
    }

    // A header claiming zero data bytes fails. Unlike the refusals, this failure stores the
    // header's channel count and rate while count stays 0.
    void loadEmpty()
    {
        const QString path = ZKTest::scratchDir() + QStringLiteral("/empty.wav");
        writeBytes(path, wavHeader(2, 2000, 0));
        ZKSamples samples;
        QVERIFY(!loadSamplesFromWav(path, &samples));
        QCOMPARE(samples.count, 0);
        QCOMPARE(samples.channels, 2);
        QCOMPARE(samples.sampleRate, 2000);
    }
};

// Runs with a QCoreApplication and no GUI; the moc include supplies the meta-object code for a
// Q_OBJECT class defined in a .cpp.
QTEST_GUILESS_MAIN(TestZKSamples)
#include "tst_zksamples.moc"
