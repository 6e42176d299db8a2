/*
 * Tests the ZKLOG macros through a message handler that records every message and its type. init
 * installs the handler on fresh lists, and cleanup restores the default handler. The expected text
 * is the level, a bar and the streamed items, with a trailing space.
 */
#include <QtTest>

#include "zklogstream.h"

namespace {
QStringList g_messages;
QList<QtMsgType> g_types;
void captureHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    g_types << type;
    g_messages << message;
}
} // namespace

class TestZKLogStream : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        g_messages.clear();
        g_types.clear();
        qInstallMessageHandler(captureHandler);
    }
    void cleanup() { qInstallMessageHandler(nullptr); }

    void messageForm_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text and string") << 0 << QStringLiteral("0|Opening project:\"/a b/c.klpr\" ");
        // The qint64 6291456 and the int 5242880 are joined with no separator, giving
        // 62914565242880.
        QTest::newRow("numbers run together") << 1 << QStringLiteral("0|Trimmed size:62914565242880 ");
        // With nothing streamed the message is just the level, a bar and a space.
        QTest::newRow("level only") << 2 << QStringLiteral("3| ");
        QTest::newRow("inner quote escaped") << 3 << QStringLiteral("2|\"say \\\"hi\\\"\" ");
    }
    void messageForm()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        switch (kind) {
        case 0: ZKLOG(0) << "Opening project:" << QStringLiteral("/a b/c.klpr"); break;
        case 1: ZKLOG(0) << "Trimmed size:" << qint64(6291456) << 5242880; break;
        case 2: ZKLOG(3); break;
        case 3: ZKLOG(2) << QStringLiteral("say \"hi\""); break;
        }
        QCOMPARE(g_messages.size(), 1);
        QCOMPARE(g_messages.first(), expected);
        // The level shows only in the prefix; plain ZKLOG emits a debug message whatever the
        // level.
        QCOMPARE(g_types.first(), QtDebugMsg);
    }

    void messageTypes()
    {
        ZKLOG_WARNING(0) << "w";
        ZKLOG_CRITICAL(1) << "c";
        // The WARNING and CRITICAL variants change the message type, and the prefix still carries
        // the given level.
        QCOMPARE(g_types, (QList<QtMsgType>{QtWarningMsg, QtCriticalMsg}));
        QCOMPARE(g_messages, (QStringList{QStringLiteral("0|w "), QStringLiteral("1|c ")}));
    }
};

QTEST_GUILESS_MAIN(TestZKLogStream)
#include "tst_zklogstream.moc"
