/*
 * Checks RdpPreferences from both sides of the settings store. One test puts a raw value under a
 * key and reads all six preferences back through the getters; the other calls the setters and
 * looks at the raw values they leave behind. Both go through default QSettings objects, so the
 * names set in initTestCase() pick the store, and init() empties it before each test function and
 * data row.
 */
#include "RdpPreferences.h"

#include <QSettings>
#include <QTest>

// The stored keys and texts are those every earlier version wrote; a user's choices survive.
class TestRdpPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void storedTextsReadBack_data();
    void storedTextsReadBack();
    void choicesStoredAsBefore();
};

void TestRdpPreferences::initTestCase()
{
    // These names have to be set before the first QSettings() is made. init() clears whichever
    // store they select, so the application name must stay one used for this test alone.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("KestruneRdpPreferencesTest"));
}

void TestRdpPreferences::init()
{
    QSettings().clear();
}

void TestRdpPreferences::storedTextsReadBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("read");
    // With an empty key nothing is stored, so this row shows the defaults. The two spaces after
    // "layout" are the empty layout text between its separators.
    QTest::newRow("nothing: dynamic") << "" << QVariant()
                                      << "scaling 2 grab 1 layout  limit 30 "
                                         "bar 1 ask 0";
    QTest::newRow("fit, any case") << "rdp/scalingMode" << QVariant(QStringLiteral("fIT"))
                                   << "scaling 0 grab 1 layout  limit 30 bar 1 ask 0";
    QTest::newRow("actual") << "rdp/scalingMode" << QVariant(QStringLiteral("Actual"))
                            << "scaling 1 grab 1 layout  limit 30 bar 1 ask 0";
    QTest::newRow("unknown scaling") << "rdp/scalingMode" << QVariant(QStringLiteral("zoom"))
                                     << "scaling 2 grab 1 layout  limit 30 bar 1 ask 0";
    QTest::newRow("grab always") << "rdp/keyboardGrab" << QVariant(QStringLiteral("always"))
                                 << "scaling 2 grab 2 layout  limit 30 bar 1 ask 0";
    QTest::newRow("grab never") << "rdp/keyboardGrab" << QVariant(QStringLiteral("Never"))
                                << "scaling 2 grab 0 layout  limit 30 bar 1 ask 0";
    QTest::newRow("layout trimmed") << "rdp/keyboardLayout" << QVariant(QStringLiteral(" de "))
                                    << "scaling 2 grab 1 layout de limit 30 bar 1 ask 0";
    QTest::newRow("limit bounded") << "rdp/unresponsiveLimitSeconds" << QVariant(1)
                                   << "scaling 2 grab 1 layout  limit 5 bar 1 ask 0";
    // toInt() on "soon" would give 0, which bounding alone would raise to 5 as in the row above.
    // The expected 30 means that unreadable text counts as not set.
    QTest::newRow("limit not a number")
            << "rdp/unresponsiveLimitSeconds" << QVariant(QStringLiteral("soon"))
            << "scaling 2 grab 1 layout  limit 30 bar 1 ask 0";
    QTest::newRow("bar hidden") << "rdp/showToolBar" << QVariant(false)
                                << "scaling 2 grab 1 layout  limit 30 bar 0 ask 0";
    QTest::newRow("ask before trusting") << "rdp/askBeforeTrustingNewCertificates" << QVariant(true)
                                         << "scaling 2 grab 1 layout  limit 30 bar 1 ask 1";
}

void TestRdpPreferences::storedTextsReadBack()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, read);
    if (!key.isEmpty())
        QSettings().setValue(key, stored);
    // Each arg() fills the lowest numbered marker left, so the calls must keep the order of the
    // text. Showing all six values also proves that one stored key leaves the other five at their
    // defaults.
    const QString seen = QStringLiteral("scaling %1 grab %2 layout %3 limit %4 bar %5 ask %6")
                                 .arg(int(RdpPreferences::scalingMode()))
                                 .arg(int(RdpPreferences::keyboardGrab()))
                                 .arg(RdpPreferences::keyboardLayout())
                                 .arg(RdpPreferences::unresponsiveLimitSeconds())
                                 .arg(int(RdpPreferences::showToolBar()))
                                 .arg(int(RdpPreferences::askBeforeTrustingNewCertificates()));
    QCOMPARE(seen, read);
}

void TestRdpPreferences::choicesStoredAsBefore()
{
    RdpPreferences::setScalingMode(RdpPreferences::ScalingMode::Fit);
    RdpPreferences::setKeyboardGrab(RdpPreferences::KeyboardGrab::Always);
    RdpPreferences::setKeyboardLayout(QStringLiteral("fr"));
    RdpPreferences::setUnresponsiveLimitSeconds(9999);
    RdpPreferences::setShowToolBar(false);
    RdpPreferences::setAskBeforeTrustingNewCertificates(true);
    // QSettings objects on the same store within one process see each other's changes at once, so
    // this one also shows what the setters further down write.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("rdp/scalingMode")).toString(), QStringLiteral("Fit"));
    QCOMPARE(settings.value(QStringLiteral("rdp/keyboardGrab")).toString(),
             QStringLiteral("Always"));
    QCOMPARE(settings.value(QStringLiteral("rdp/keyboardLayout")).toString(), QStringLiteral("fr"));
    // The setter was given 9999, so the upper bound is applied before storing and not only on
    // reading.
    QCOMPARE(settings.value(QStringLiteral("rdp/unresponsiveLimitSeconds")).toInt(), 3600);
    QCOMPARE(settings.value(QStringLiteral("rdp/showToolBar")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("rdp/askBeforeTrustingNewCertificates")).toBool(), true);
    RdpPreferences::setScalingMode(RdpPreferences::ScalingMode::Actual);
    RdpPreferences::setKeyboardLayout(QStringLiteral("  "));
    QCOMPARE(settings.value(QStringLiteral("rdp/scalingMode")).toString(),
             QStringLiteral("Actual"));
    // "fr" was stored above, so a blank layout has to remove the key, not merely leave it
    // unwritten or store an empty text.
    QVERIFY(!settings.contains(QStringLiteral("rdp/keyboardLayout")));
}

QTEST_GUILESS_MAIN(TestRdpPreferences)
#include "tst_rdppreferences.moc"
