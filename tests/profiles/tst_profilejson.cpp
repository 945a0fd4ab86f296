/*
 * Checks the two functions that turn a Profile into a JSON object and back. One test sends a full
 * profile through text and compares it field by field; the other feeds the reader small objects
 * from a table and expects defaults where a key is absent or its value has an unusable type. The
 * reader judges type and not meaning: an out-of-range port or an odd protocol word passes through
 * for the store to deal with.
 */
#include "ProfileJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestProfileJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writtenProfileReadsBack();
    void readerDefaults_data();
    void readerDefaults();
};

void TestProfileJson::writtenProfileReadsBack()
{
    Profile profile;
    // A set id must not survive the trip: the object does not hold it, and the reader gives -1,
    // which the store does not accept for an update.
    profile.id = 42;
    profile.name = QStringLiteral("Gateway");
    profile.host = QStringLiteral("gw.internal");
    profile.port = 3390;
    profile.username = QStringLiteral("alice");
    profile.domain = QStringLiteral("CORP");
    profile.folderPath = QStringLiteral("Prod/Win");
    profile.protocol = QStringLiteral("RDP");
    profile.authMode = QStringLiteral("Password");
    // The store drops a key path and a known-hosts policy from an RDP profile. JSON has to carry
    // both unchanged, so they are set here beside RDP on purpose.
    profile.privateKeyPath = QStringLiteral("/k");
    profile.knownHostsPolicy = QStringLiteral("Strict");
    profile.rdpSecurityMode = QStringLiteral("TLS");
    profile.rdpPerformanceProfile = QStringLiteral("Best Quality");
    profile.tags = QStringLiteral("win, prod");

    const QJsonObject object = profileToJson(profile);
    // Fourteen fields are set above; without the id, thirteen remain. Another exported field
    // changes this number.
    QCOMPARE(object.size(), 13);
    QVERIFY(!object.contains(QLatin1String("id")));
    QVERIFY(object.value(QLatin1String("port")).isDouble());
    QVERIFY(object.value(QLatin1String("tags")).isString());

    // Through the text form, as a file carries it.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
    const Profile back = profileFromJson(reread);
    QCOMPARE(back.id, -1);
    QCOMPARE(back.name, profile.name);
    QCOMPARE(back.host, profile.host);
    QCOMPARE(back.port, profile.port);
    QCOMPARE(back.username, profile.username);
    QCOMPARE(back.domain, profile.domain);
    QCOMPARE(back.folderPath, profile.folderPath);
    QCOMPARE(back.protocol, profile.protocol);
    QCOMPARE(back.authMode, profile.authMode);
    QCOMPARE(back.privateKeyPath, profile.privateKeyPath);
    QCOMPARE(back.knownHostsPolicy, profile.knownHostsPolicy);
    QCOMPARE(back.rdpSecurityMode, profile.rdpSecurityMode);
    QCOMPARE(back.rdpPerformanceProfile, profile.rdpPerformanceProfile);
    QCOMPARE(back.tags, profile.tags);
}

void TestProfileJson::readerDefaults_data()
{
    // The columns after json hold the values expected in the Profile fields of the same names,
    // whether read from the text or left at their defaults.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("name");

    QTest::newRow("empty object") << QByteArray("{}") << 22 << "SSH"
                                  << ""
                                  << "";
    QTest::newRow("port as string") << QByteArray(R"({"port":"2222"})") << 22 << "SSH"
                                    << ""
                                    << "";
    QTest::newRow("fractional port") << QByteArray(R"({"port":22.5})") << 22 << "SSH"
                                     << ""
                                     << "";
    // 3000000000 exceeds the int limit of 2147483647, so the default 22 is used; wrapped to 32
    // bits it would be -1294967296.
    QTest::newRow("port beyond 32 bits") << QByteArray(R"({"port":3000000000})") << 22 << "SSH"
                                         << ""
                                         << "";
    QTest::newRow("out-of-range port kept for the store")
            << QByteArray(R"({"port":70000})") << 70000 << "SSH"
            << ""
            << "";
    QTest::newRow("negative port kept") << QByteArray(R"({"port":-1})") << -1 << "SSH"
                                        << ""
                                        << "";
    // The writer gives tags as one string, so an array counts as a wrong type and its items are
    // not joined.
    QTest::newRow("tags as array") << QByteArray(R"({"tags":["a","b"]})") << 22 << "SSH"
                                   << ""
                                   << "";
    QTest::newRow("protocol taken unchanged") << QByteArray(R"({"protocol":"rdp"})") << 22 << "rdp"
                                              << ""
                                              << "";
    // A JSON null is not a string either, so protocol keeps its SSH default as if the key were
    // absent.
    QTest::newRow("wrong types") << QByteArray(R"({"name":5,"protocol":null,"tags":{}})") << 22
                                 << "SSH"
                                 << ""
                                 << "";
    QTest::newRow("empty strings taken") << QByteArray(R"({"protocol":"","name":""})") << 22 << ""
                                         << ""
                                         << "";
    QTest::newRow("id ignored") << QByteArray(R"({"id":7,"name":"x"})") << 22 << "SSH"
                                << ""
                                << "x";
}

void TestProfileJson::readerDefaults()
{
    QFETCH(QByteArray, json);
    const Profile profile = profileFromJson(QJsonDocument::fromJson(json).object());
    const Profile defaults;
    QCOMPARE(profile.id, -1);
    QTEST(profile.port, "port");
    QTEST(profile.protocol, "protocol");
    QTEST(profile.tags, "tags");
    QTEST(profile.name, "name");
    // No input names these four fields. They are compared with a default-built Profile and not
    // with fixed words, so the test follows a change of defaults.
    QCOMPARE(profile.authMode, defaults.authMode);
    QCOMPARE(profile.knownHostsPolicy, defaults.knownHostsPolicy);
    QCOMPARE(profile.rdpSecurityMode, defaults.rdpSecurityMode);
    QCOMPARE(profile.rdpPerformanceProfile, defaults.rdpPerformanceProfile);
}

QTEST_MAIN(TestProfileJson)
#include "tst_profilejson.moc"
