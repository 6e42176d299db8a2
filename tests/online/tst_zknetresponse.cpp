/*
 * Checks ZKNetInterface::parseJsonResponse, the ZKNetNode tree it builds, apiErrorText, and how
 * ZKNetResponse formats its errors. parsing_data pairs each reply text with the expected valid
 * flag, action, error code, description, flat values and whole tree. dump and dumpValues turn the
 * values and the tree into single strings, so one compare covers the whole structure. The other
 * slots check that a failed parse keeps the earlier fields, that node lookup trims and falls back
 * to defaults, and how error codes map to texts.
 */
#include <QtTest>

#include "zknetinterface.h"
#include "zknetresponse.h"

namespace {

// "key=value" of a node, followed by its children in braces.
QString dump(const ZKNetNode &node)
{
    QString text = node.key();
    // A node with neither key nor value prints nothing, so unnamed array entries with no value
    // show as empty slots between commas.
    if (!node.key().isEmpty() || !node.value().isEmpty())
        text += QLatin1Char('=') + node.value();
    if (!node.children().isEmpty()) {
        QStringList children;
        for (const ZKNetNode &child : node.children())
            children << dump(child);
        text += QLatin1Char('{') + children.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    return text;
}

// QMap iterates in key order, so the pairs come out sorted by name and joined with semicolons.
QString dumpValues(const QMap<QString, QString> &values)
{
    QStringList pairs;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value();
    return pairs.join(QLatin1Char(';'));
}

} // namespace

class TestZKNetResponse : public QObject
{
    Q_OBJECT

private slots:
    // A new response is not valid, has error 0, and holds no fields, values or tree children.
    void newResponse()
    {
        const ZKNetResponse response;
        QVERIFY(!response.valid);
        QCOMPARE(response.error, 0);
        QVERIFY(response.action.isEmpty());
        QVERIFY(response.errorDesc.isEmpty());
        QVERIFY(response.values.isEmpty());
        QVERIFY(response.root.children().isEmpty());
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorDesc");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("tree");

        // values holds the top-level scalar members, while root holds every member that is kept;
        // here both hold only id.
        QTest::newRow("prjAdd answer") << R"({"action":"prjAdd","error":0,"id":42})" << true << "prjAdd" << 0 << ""
                                       << "id=42" << "{id=42}";
        QTest::newRow("error with description")
            << R"({"action":"prjList","error":4,"errorDesc":"Session expired"})" << true << "prjList" << 4
            << "Session expired" << "" << "";
        // Nested objects appear only in the tree, never in values. Children follow the byte order
        // of the original names before lower-casing: Deep comes before Inner, and Obj before
        // Title.
        QTest::newRow("names lower-cased at every depth")
            << R"({"Title":"T","Obj":{"Inner":1,"Deep":{"X":"y"}}})" << true << "" << 0 << "" << "title=T"
            << "{obj={deep={x=y},inner=1},title=T}";
        // Booleans and numbers with a fraction or exponent, even 5.0 and 1e3, keep only their key
        // in the tree and are left out of values, unlike null.
        QTest::newRow("true, fraction, exponent stay empty")
            << R"({"a":true,"b":2.5,"c":false,"d":1e3,"e":5.0})" << true << "" << 0 << "" << ""
            << "{a=,b=,c=,d=,e=}";
        // Integers outside the 32-bit range are kept as their decimal text, both in values and in
        // the tree.
        QTest::newRow("integers beyond 32 bits kept")
            << R"({"above":2147483648,"below":-2147483649,"size":5000000000})" << true << "" << 0 << ""
            << "above=2147483648;below=-2147483649;size=5000000000"
            << "{above=2147483648,below=-2147483649,size=5000000000}";
        // The full signed 64-bit range is kept, and so is the unsigned 64-bit maximum.
        QTest::newRow("64-bit limits kept")
            << R"({"max":9223372036854775807,"min":-9223372036854775808,"umax":18446744073709551615})" << true << ""
            << 0 << "" << "max=9223372036854775807;min=-9223372036854775808;umax=18446744073709551615"
            << "{max=9223372036854775807,min=-9223372036854775808,umax=18446744073709551615}";
        // One past the unsigned 64-bit maximum no longer fits, so the value is empty and the
        // member is left out of values.
        QTest::newRow("integer beyond 64 bits stays empty")
            << R"({"huge":18446744073709551616})" << true << "" << 0 << "" << "" << "{huge=}";
        QTest::newRow("null is an empty value")
            << R"({"n":null,"t":"x"})" << true << "" << 0 << "" << "n=;t=x" << "{n=,t=x}";
        // Each array element becomes an unnamed child. Inside the first object, Owner sorts before
        // fileid because 'O' (0x4F) is below 'f' (0x66), and the key is only lower-cased
        // afterwards.
        QTest::newRow("array of objects")
            << R"({"list":[{"fileid":1,"Owner":"bob"},{"fileid":2}]})" << true << "" << 0 << "" << ""
            << "{list={{owner=bob,fileid=1},{fileid=2}}}";
        // Strings and integers in an array become unnamed children with their text. true, null, a
        // nested array and an empty object each give an empty child, and the numbers inside the
        // nested array are dropped.
        QTest::newRow("array of scalars and nested array")
            << R"({"users":["ann",7,true,null,[1,2],{}]})" << true << "" << 0 << "" << ""
            << "{users={=ann,=7,,,,}}";
        // Names that lower-case to error, action or errordesc are left out of the tree at every
        // depth. Yet the top-level ERROR and Action here do not set the response fields, which
        // stay 0 and empty.
        QTest::newRow("reserved names skipped at every depth")
            << R"({"data":{"ERROR":1,"Action":"x","errordesc":"y","keep":"z"},"ERROR":9,"Action":"up"})" << true
            << "" << 0 << "" << "" << "{data={keep=z}}";
        // Both members stay in the tree in byte order (Id before id). In values the later one,
        // id=2, replaces the first.
        QTest::newRow("later lower-cased name replaces the value")
            << R"({"Id":"1","id":"2"})" << true << "" << 0 << "" << "id=2" << "{id=1,id=2}";
        QTest::newRow("UTF-8 text") << R"({"title":"Grüße \u00e9"})" << true << "" << 0 << "" << "title=Grüße é"
                                    << "{title=Grüße é}";
        // error may come as decimal text, and a negative integer is accepted as it is.
        QTest::newRow("error as decimal text") << R"({"error":"3"})" << true << "" << 3 << "" << "" << "";
        QTest::newRow("negative error") << R"({"error":-7})" << true << "" << -7 << "" << "" << "";
        // A non-text action or errorDesc reads as empty and is still kept out of the tree.
        QTest::newRow("action and description not text read as empty")
            << R"({"action":5,"errorDesc":{"a":1},"x":"1"})" << true << "" << 0 << "" << "x=1" << "{x=1}";

        // From here on every reply is invalid. A top-level object is required, and even an empty
        // one fails.
        QTest::newRow("empty object") << "{}" << false << "" << 0 << "" << "" << "";
        QTest::newRow("empty array") << "[]" << false << "" << 0 << "" << "" << "";
        QTest::newRow("array") << R"([{"a":1}])" << false << "" << 0 << "" << "" << "";
        QTest::newRow("bare number") << "42" << false << "" << 0 << "" << "" << "";
        QTest::newRow("bare text") << R"("text")" << false << "" << 0 << "" << "" << "";
        QTest::newRow("not JSON") << "<html>Error</html>" << false << "" << 0 << "" << "" << "";
        QTest::newRow("empty reply") << "" << false << "" << 0 << "" << "" << "";
        QTest::newRow("cut reply") << R"({"action":"x","error":0)" << false << "" << 0 << "" << "" << "";
        // error must be a 32-bit integer, given either as a JSON integer or as plain decimal text.
        // 3.0, true, null, an object, "3x", 4294967296 (2^32) or an over-long decimal text each
        // invalidate the whole reply.
        QTest::newRow("error as fraction") << R"({"error":3.0})" << false << "" << 0 << "" << "" << "";
        QTest::newRow("error true") << R"({"error":true})" << false << "" << 0 << "" << "" << "";
        QTest::newRow("error null") << R"({"error":null})" << false << "" << 0 << "" << "" << "";
        QTest::newRow("error object") << R"({"error":{"code":3}})" << false << "" << 0 << "" << "" << "";
        QTest::newRow("error text not decimal") << R"({"error":"3x"})" << false << "" << 0 << "" << "" << "";
        QTest::newRow("error beyond 32 bits") << R"({"error":4294967296})" << false << "" << 0 << "" << "" << "";
        QTest::newRow("error text beyond 32 bits") << R"({"error":"99999999999"})" << false << "" << 0 << "" << ""
                                                   << "";
    }

    void parsing()
    {
        QFETCH(QString, reply);
        QFETCH(bool, valid);
        QFETCH(QString, action);
        QFETCH(int, error);
        QFETCH(QString, errorDesc);
        QFETCH(QString, values);
        QFETCH(QString, tree);

        ZKNetResponse response;
        // The return value and response.valid must agree. Each row starts from a new response, so
        // the fields of a failed row stay at their defaults.
        QCOMPARE(ZKNetInterface::parseJsonResponse(reply, response), valid);
        QCOMPARE(response.valid, valid);
        QCOMPARE(response.action, action);
        QCOMPARE(response.error, error);
        QCOMPARE(response.errorDesc, errorDesc);
        QCOMPARE(dumpValues(response.values), values);
        QCOMPARE(dump(response.root), tree);
    }

    void prjAddAnswerHasOneChild()
    {
        ZKNetResponse response;
        QVERIFY(ZKNetInterface::parseJsonResponse(QStringLiteral(R"({"action":"prjAdd","error":0,"id":42})"), response));
        QCOMPARE(response.root.children().size(), 1);
        QCOMPARE(response.values.size(), 1);
        QCOMPARE(response.values.value(QStringLiteral("id")), QStringLiteral("42"));
    }

    // A failed parse only clears valid and leaves action, error and values from the earlier reply,
    // so those fields mean nothing unless valid is checked first.
    void invalidReplyChangesOnlyTheFlag()
    {
        ZKNetResponse response;
        QVERIFY(ZKNetInterface::parseJsonResponse(QStringLiteral(R"({"action":"a","error":2,"x":"1"})"), response));
        QVERIFY(!ZKNetInterface::parseJsonResponse(QStringLiteral(R"({"error":"bad"})"), response));
        QVERIFY(!response.valid);
        QCOMPARE(response.action, QStringLiteral("a"));
        QCOMPARE(response.error, 2);
        QCOMPARE(response.values.value(QStringLiteral("x")), QStringLiteral("1"));
        // A valid reply starts from a new response.
        QVERIFY(ZKNetInterface::parseJsonResponse(QStringLiteral(R"({"y":"2"})"), response));
        QCOMPARE(response.action, QString());
        QCOMPARE(response.error, 0);
        QVERIFY(!response.values.contains(QStringLiteral("x")));
    }

    void nodeLookup()
    {
        ZKNetResponse response;
        QVERIFY(ZKNetInterface::parseJsonResponse(
            QStringLiteral(R"({"prjid":{"id":7,"uuid":"  u  ","blank":"   "}})"), response));
        const ZKNetNode *prjid = response.root.child(QStringLiteral("prjid"));
        QVERIFY(prjid);
        // child() matches names exactly and names are stored lower-cased, so PRJID finds nothing.
        QVERIFY(!response.root.child(QStringLiteral("PRJID")));
        QCOMPARE(prjid->value(QStringLiteral("id"), QStringLiteral("-1")), QStringLiteral("7"));
        // value() trims the text, so "  u  " gives u. A member that is blank after trimming, or is
        // missing, gives the supplied default.
        QCOMPARE(prjid->value(QStringLiteral("uuid"), QString()), QStringLiteral("u"));
        QCOMPARE(prjid->value(QStringLiteral("blank"), QStringLiteral("def")), QStringLiteral("def"));
        QCOMPARE(prjid->value(QStringLiteral("missing"), QStringLiteral("def")), QStringLiteral("def"));
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Codes 0 to 28 map to these texts by position. 1000 has its own text, and any other code,
        // such as 29, -1 or 999, gives an empty text.
        const QStringList texts{"No Error",
                                "Invalid Params",
                                "Invalid Login",
                                "Invalid Session",
                                "Expired Session",
                                "S3 Upload Failure",
                                "AWS Error",
                                "Corrupted file",
                                "UUID Already exists",
                                "Incomplete File",
                                "DB Error",
                                "Invalid Action",
                                "Script Error",
                                "System Error",
                                "Invalid Permissions",
                                "No Record",
                                "Invalid Project ID",
                                "User File Already Exists",
                                "File UUID Already Exists",
                                "Invalid File ID",
                                "File ID/UUID Missmatch",
                                "Write Failure",
                                "Video Is In Use",
                                "Invalid Video ID",
                                "Video Unavailable",
                                "Invalid Passcode",
                                "Insufficient Credit",
                                "Invalid Product",
                                "Expired Passcode"};
        for (int code = 0; code < texts.size(); ++code)
            QTest::addRow("%d", code) << code << texts.at(code);
        QTest::newRow("1000") << 1000 << "Undefined Error";
        QTest::newRow("29") << 29 << "";
        QTest::newRow("-1") << -1 << "";
        QTest::newRow("999") << 999 << "";
    }

    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(apiErrorText(code), text);
    }

    void replyErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("errorText");

        // toError() builds "Server error: <text>(<code>)" and adds " - <description>" only when
        // the description is not empty. errorText() wraps that message as "<code> (<message>)".
        QTest::newRow("invalid session") << 3 << "" << "Server error: Invalid Session(3)"
                                         << "3 (Server error: Invalid Session(3))";
        QTest::newRow("with description") << 26 << "Needs 60 s more" << "Server error: Insufficient Credit(26) - Needs 60 s more"
                                          << "26 (Server error: Insufficient Credit(26) - Needs 60 s more)";
        // Code 0 is formatted as an error too, using its No Error text.
        QTest::newRow("success") << 0 << "" << "Server error: No Error(0)" << "0 (Server error: No Error(0))";
        // An unknown code leaves the text empty, giving "(77)". The "%1 %2" description must come
        // out literally, not be filled in as format arguments.
        QTest::newRow("unknown code") << 77 << "%1 %2" << "Server error: (77) - %1 %2" << "77 (Server error: (77) - %1 %2)";
    }

    void replyErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(QString, message);
        QFETCH(QString, errorText);
        ZKNetResponse response;
        response.error = code;
        response.errorDesc = description;
        const ZK::Error error = response.toError();
        QCOMPARE(error.message, message);
        QCOMPARE(error.code, code);
        QCOMPARE(response.errorText(), errorText);
    }
};

QTEST_GUILESS_MAIN(TestZKNetResponse)
#include "tst_zknetresponse.moc"
