#include "DeviceSamples.h"

#include <QByteArray>
#include <QList>
#include <QTest>

using Type = DeviceSamples::Type;

Q_DECLARE_METATYPE(DeviceSamples::Type)

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int value : values)
        out += char(value);
    return out;
}

// A float as the device reads it: its IEEE 754 bits, little-endian.
QByteArray floatBytes(quint32 bits)
{
    return bytes({int(bits & 0xff), int((bits >> 8) & 0xff), int((bits >> 16) & 0xff),
                  int(bits >> 24)});
}

} // namespace

// The melody's samples as each kind of device mix takes them, against known values: the
// conversion runs in no other test, since Wine always mixes stereo float.
class TestDeviceSamples : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesTheDevicesOwnSamples_data()
    {
        QTest::addColumn<Type>("type");
        QTest::addColumn<QByteArray>("expected"); // one frame per input sample, mono

        // The samples: 0, 1, -1, 16384 (one half), the largest and the smallest.
        QTest::newRow("16-bit") << Type::Int16
            << bytes({0, 0, 1, 0, 0xff, 0xff, 0x00, 0x40, 0xff, 0x7f, 0x00, 0x80});
        QTest::newRow("packed 24-bit") << Type::Int24
            << bytes({0, 0, 0, 0, 1, 0, 0, 0xff, 0xff, 0, 0x00, 0x40, 0, 0xff, 0x7f, 0, 0x00, 0x80});
        QTest::newRow("32-bit") << Type::Int32
            << bytes({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0, 0, 0x00, 0x40, 0, 0, 0xff, 0x7f,
                      0, 0, 0x00, 0x80});
        // 1/32768 = 2^-15; 32767/32768 fits a float's 24 bits exactly.
        QTest::newRow("float") << Type::Float32
            << floatBytes(0x00000000) + floatBytes(0x38000000) + floatBytes(0xb8000000)
                   + floatBytes(0x3f000000) + floatBytes(0x3f7ffe00) + floatBytes(0xbf800000);
    }

    void writesTheDevicesOwnSamples()
    {
        QFETCH(Type, type);
        QFETCH(QByteArray, expected);
        const QList<qint16> in{0, 1, -1, 16384, 32767, -32768};
        const int size = DeviceSamples::bytesOf(type);
        QByteArray out(in.size() * size, '\x55');
        DeviceSamples::write(in.constData(), in.size(), 1, type, size,
                             reinterpret_cast<unsigned char *>(out.data()));
        QCOMPARE(out.toHex(' '), expected.toHex(' '));
    }

    // Stereo on a stereo device as it is; on a 5.1 device on the front pair, the other
    // four channels silent; a frame wider than its samples (a padded format) zero-filled.
    void channelsAndFrames_data()
    {
        QTest::addColumn<Type>("type");
        QTest::addColumn<int>("frameBytes");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray left = bytes({0x34, 0x12});   // 0x1234
        const QByteArray right = bytes({0xcc, 0xed});  // -0x1234
        const QByteArray none(2, '\0');
        QTest::newRow("stereo, 16-bit") << Type::Int16 << 4
            << left + right + right + left;
        QTest::newRow("5.1, 16-bit") << Type::Int16 << 12
            << left + right + none + none + none + none + right + left + none + none + none + none;
        QTest::newRow("5.1, float") << Type::Float32 << 24
            << floatBytes(0x3e11a000) + floatBytes(0xbe11a000) + QByteArray(16, '\0')
                   + floatBytes(0xbe11a000) + floatBytes(0x3e11a000) + QByteArray(16, '\0');
        QTest::newRow("stereo 24-bit in 32-bit frames") << Type::Int24 << 8
            << bytes({0, 0x34, 0x12, 0, 0xcc, 0xed}) + QByteArray(2, '\0')
                   + bytes({0, 0xcc, 0xed, 0, 0x34, 0x12}) + QByteArray(2, '\0');
    }

    void channelsAndFrames()
    {
        QFETCH(Type, type);
        QFETCH(int, frameBytes);
        QFETCH(QByteArray, expected);
        const QList<qint16> in{0x1234, -0x1234, -0x1234, 0x1234};
        QByteArray out(2 * frameBytes, '\x55');
        DeviceSamples::write(in.constData(), 2, 2, type, frameBytes,
                             reinterpret_cast<unsigned char *>(out.data()));
        QCOMPARE(out.toHex(' '), expected.toHex(' '));
    }
};

QTEST_GUILESS_MAIN(TestDeviceSamples)
#include "tst_devicesamples.moc"
