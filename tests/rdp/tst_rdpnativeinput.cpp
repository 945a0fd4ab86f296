/*
 * Drives the display widget with synthetic key clicks and compares the scan codes that the test
 * server logs. Each test gets a fresh server from init() and connects through connectTab(), which
 * also gives the widget the focus. To know when the keys of a test have all arrived, it notes the
 * server's event count, sends them, then sends F12 as a marker and collects the KEY lines up to
 * the marker's release. Shortcuts added to the tab record which combinations were handled locally
 * instead. The layout tests use an Xvfb display as the source of the local keyboard layout.
 */
#include "RdpDisplayWidget.h"
#include "RdpPreferences.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "SessionTab.h"
#include "XvfbDisplay.h"

#include <QAction>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kPassword = QStringLiteral("Pa55-word");

} // namespace

// The keyboard as a native client hands it over, end to end through the project's test server:
// the layout in the core data, the keys the grab lets through, and Ctrl+Alt+Del.
class TestRdpNativeInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void layoutAsTheServerSawIt_data();
    void layoutAsTheServerSawIt();
    void ctrlAltDelArrives();
    void grabTable_data();
    void grabTable();
    void releaseChordGivesShortcutsBack();

private:
    // Returns true once the session is active and the display widget has the focus; the key tests
    // need both before they send anything.
    bool connectTab();
    // The KEY lines the server received from index on, up to the release of the F12 marker.
    QStringList keysUntilMarker(qsizetype from);
    void sendMarker();
    // The actions keep the address of the list, so it must still exist whenever one of them is
    // triggered.
    QList<QAction *> addLocalShortcuts(QStringList *triggered);

    QTemporaryDir m_material;
    QString m_certificate, m_key;
    // One display serves the whole run; the layout test changes its keyboard layout for each row.
    XvfbDisplay m_xvfb;
    std::unique_ptr<RdpTestServer> m_server;
    std::unique_ptr<RdpTabHarness> m_harness;
};

void TestRdpNativeInput::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QVERIFY(m_material.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("server"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
    QVERIFY(m_xvfb.start());
    // The widgets stay offscreen; only the layout detection looks at this display.
    qputenv("DISPLAY", m_xvfb.name().toLocal8Bit());
}

void TestRdpNativeInput::init()
{
    // Drops what an earlier test stored, such as the layout preference of the "preference over de"
    // row, which would otherwise win over the local layout in later tests.
    QSettings().clear();
    // Also forgets what FreeRDP saved about earlier servers, such as their certificates.
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
    m_server = std::make_unique<RdpTestServer>();
    QVERIFY2(m_server->start({QStringLiteral("--security"), QStringLiteral("tls"),
                              QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"),
                              m_key, QStringLiteral("--fps"), QStringLiteral("2")}),
             qPrintable(m_server->errorString()));
}

void TestRdpNativeInput::cleanup()
{
    m_harness.reset();
    m_server.reset();
    QSettings().clear();
}

bool TestRdpNativeInput::connectTab()
{
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    if (!m_harness->connectWithPassword(kPassword))
        return false;
    // Waits for the server to report the session as active, so that keys are not sent while the
    // connection is still being set up.
    if (!m_server->waitForEvent(QRegularExpression(QStringLiteral("^ACTIVATED "))))
        return false;
    SessionTab *tab = m_harness->tab();
    // Qt gives keyboard focus, and matches window shortcuts, only in the active window, so
    // activation comes before setFocus().
    tab->activateWindow();
    if (!QTest::qWaitForWindowActive(tab))
        return false;
    RdpDisplayWidget *display = m_harness->display();
    display->setFocus();
    // Focus may arrive a little after it is asked for, so it is polled rather than checked once.
    return RdpBackendProbe::waitFor([display] { return display->hasFocus(); });
}

void TestRdpNativeInput::sendMarker()
{
    QTest::keyClick(m_harness->display(), Qt::Key_F12);
}

// Pass the event count taken before the keys were sent. An older index would bring in keys from
// before, a later one could miss some.
QStringList TestRdpNativeInput::keysUntilMarker(qsizetype from)
{
    const QString marker = QStringLiteral("KEY code=0x58 flags=0x8000 release");
    // If the marker does not come within ten seconds, the text is returned as the only entry. It
    // matches none of the expected lists, so the comparison fails and shows the reason.
    if (!m_server->waitForEventFrom(from, QRegularExpression(QStringLiteral("^%1$").arg(marker)),
                                    10000))
        return {QStringLiteral("marker never arrived")};
    QStringList keys;
    const QStringList all = m_server->events();
    // Stops at the marker's release. The F12 press before it is dropped by its scan code, and
    // lines of other kinds, such as frames that arrive in between, by their prefix.
    for (qsizetype i = from; i < all.size() && all.at(i) != marker; ++i) {
        if (all.at(i).startsWith(QLatin1String("KEY "))
            && !all.at(i).startsWith(QLatin1String("KEY code=0x58 ")))
            keys.append(all.at(i));
    }
    return keys;
}

// Adds the three combinations of the grab table as actions on the tab, which owns them, so they
// end with the harness in cleanup().
QList<QAction *> TestRdpNativeInput::addLocalShortcuts(QStringList *triggered)
{
    QList<QAction *> actions;
    for (const QKeySequence &sequence :
         {QKeySequence(Qt::ALT | Qt::Key_Tab), QKeySequence(Qt::ALT | Qt::Key_F4),
          QKeySequence(Qt::CTRL | Qt::Key_Escape)}) {
        auto *action = new QAction(m_harness->tab());
        action->setShortcut(sequence);
        m_harness->tab()->addAction(action);
        // Records the shortcut as text, such as "Alt+F4" or "Ctrl+Esc", the form that the tests
        // compare with.
        connect(action, &QAction::triggered, action,
                [triggered, sequence] { triggered->append(sequence.toString()); });
        actions.append(action);
    }
    return actions;
}

// An empty preference leaves the choice to the local keyboard. In the last row both are set, de
// locally and fr as the preference, and 0x0000040c for French must win.
void TestRdpNativeInput::layoutAsTheServerSawIt_data()
{
    QTest::addColumn<QString>("localLayout");
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("logged");
    QTest::newRow("de") << "de"
                        << ""
                        << "0x00000407"
                        << "Keyboard layout: German (0x00000407) from the local keyboard (de).";
    QTest::newRow("fr") << "fr"
                        << ""
                        << "0x0000040c"
                        << "Keyboard layout: French (0x0000040c) from the local keyboard (fr).";
    QTest::newRow("gb") << "gb"
                        << ""
                        << "0x00000809"
                        << "Keyboard layout: United Kingdom (0x00000809) from the local "
                           "keyboard (gb).";
    QTest::newRow("us") << "us"
                        << ""
                        << "0x00000409"
                        << "Keyboard layout: United States - English (0x00000409) from the local "
                           "keyboard (us).";
    QTest::newRow("preference over de")
            << "de"
            << "fr"
            << "0x0000040c"
            << "Keyboard layout: French (0x0000040c) from the preference.";
}

void TestRdpNativeInput::layoutAsTheServerSawIt()
{
    QFETCH(QString, localLayout);
    QFETCH(QString, preference);
    QFETCH(QString, received);
    QFETCH(QString, logged);

    // Both the local layout and the preference have to be in place before connectTab(), because
    // the client announces its layout while it connects.
    QVERIFY(m_xvfb.setLayout(localLayout));
    RdpPreferences::setKeyboardLayout(preference);
    QVERIFY(connectTab());
    // Searches from the first event, since the KEYBOARD line belongs to the connection that
    // connectTab() has already completed.
    const auto line = m_server->waitForEventFrom(
            0, QRegularExpression(QStringLiteral("^KEYBOARD layout=(0x[0-9a-f]{8}) ")));
    QVERIFY(line);
    QVERIFY2(m_harness->waitForLogLine(logged), qPrintable(m_harness->eventLog().join('\n')));
    QCOMPARE(line->captured(1), received);
}

void TestRdpNativeInput::ctrlAltDelArrives()
{
    QVERIFY(connectTab());
    // Taken after connecting, so that key events sent during the connection do not count.
    const qsizetype from = m_server->eventCount();
    m_harness->display()->sendCtrlAltDel();
    sendMarker();
    // Keys are released in the reverse order of their presses. Flag 0x0100 marks Delete as an
    // extended key and 0x8000 marks a release, so its release carries 0x8100; without 0x0100, code
    // 0x53 would be the key on the numeric pad.
    QCOMPARE(keysUntilMarker(from),
             (QStringList {"KEY code=0x1d flags=0x0000 press", "KEY code=0x38 flags=0x0000 press",
                           "KEY code=0x53 flags=0x0100 press", "KEY code=0x53 flags=0x8100 release",
                           "KEY code=0x38 flags=0x8000 release",
                           "KEY code=0x1d flags=0x8000 release"}));
}

// With the grab on, the whole combination goes to the server and no local shortcut fires. With it
// off, the shortcut fires and the server still sees the modifier go down and up, but not the main
// key.
void TestRdpNativeInput::grabTable_data()
{
    QTest::addColumn<bool>("grab");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("received");
    QTest::addColumn<QStringList>("local");

    const QString altDown = QStringLiteral("KEY code=0x38 flags=0x0000 press");
    const QString altUp = QStringLiteral("KEY code=0x38 flags=0x8000 release");
    const QString ctrlDown = QStringLiteral("KEY code=0x1d flags=0x0000 press");
    const QString ctrlUp = QStringLiteral("KEY code=0x1d flags=0x8000 release");
    const int alt = Qt::AltModifier;
    const int ctrl = Qt::ControlModifier;

    QTest::newRow("grab on: Alt+Tab") << true << int(Qt::Key_Tab) << alt
                                      << QStringList {altDown, "KEY code=0x0f flags=0x0000 press",
                                                      "KEY code=0x0f flags=0x8000 release", altUp}
                                      << QStringList();
    QTest::newRow("grab off: Alt+Tab") << false << int(Qt::Key_Tab) << alt
                                       << QStringList {altDown, altUp} << QStringList {"Alt+Tab"};
    QTest::newRow("grab on: Alt+F4") << true << int(Qt::Key_F4) << alt
                                     << QStringList {altDown, "KEY code=0x3e flags=0x0000 press",
                                                     "KEY code=0x3e flags=0x8000 release", altUp}
                                     << QStringList();
    QTest::newRow("grab off: Alt+F4") << false << int(Qt::Key_F4) << alt
                                      << QStringList {altDown, altUp} << QStringList {"Alt+F4"};
    QTest::newRow("grab on: Ctrl+Escape")
            << true << int(Qt::Key_Escape) << ctrl
            << QStringList {ctrlDown, "KEY code=0x01 flags=0x0000 press",
                            "KEY code=0x01 flags=0x8000 release", ctrlUp}
            << QStringList();
    QTest::newRow("grab off: Ctrl+Escape")
            << false << int(Qt::Key_Escape) << ctrl << QStringList {ctrlDown, ctrlUp}
            << QStringList {"Ctrl+Esc"};
    // Super is no local shortcut here, so it reaches the server whether the grab is on or off.
    // Like Delete it is an extended key, hence 0x0100.
    const QStringList super {"KEY code=0x5b flags=0x0100 press",
                             "KEY code=0x5b flags=0x8100 release"};
    QTest::newRow("grab on: Super") << true << int(Qt::Key_Meta) << 0 << super << QStringList();
    QTest::newRow("grab off: Super") << false << int(Qt::Key_Meta) << 0 << super << QStringList();
}

void TestRdpNativeInput::grabTable()
{
    QFETCH(bool, grab);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, received);
    QFETCH(QStringList, local);

    QVERIFY(connectTab());
    QStringList triggered;
    // Added in both cases, so a row with the grab on also proves that an existing shortcut is held
    // back.
    addLocalShortcuts(&triggered);
    RdpDisplayWidget *display = m_harness->display();
    display->setKeyboardGrabEnabled(grab);
    QCOMPARE(display->isKeyboardGrabbed(), grab);

    const qsizetype from = m_server->eventCount();
    // A click with a modifier also presses the modifier first and releases it last. Alt+Tab
    // therefore gives up to four events: Alt down, Tab down, Tab up, Alt up.
    QTest::keyClick(display, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    sendMarker();
    QCOMPARE(keysUntilMarker(from), received);
    QCOMPARE(triggered, local);
}

// Pressing Ctrl+Alt with no further key ends the grab, after which a combination that was held
// back works locally again.
void TestRdpNativeInput::releaseChordGivesShortcutsBack()
{
    QVERIFY(connectTab());
    QStringList triggered;
    addLocalShortcuts(&triggered);
    RdpDisplayWidget *display = m_harness->display();
    display->setKeyboardGrabEnabled(true);

    const qsizetype from = m_server->eventCount();
    // Clicks Alt while Ctrl is held, which sends Ctrl down, Alt down, Alt up, Ctrl up.
    QTest::keyClick(display, Qt::Key_Alt, Qt::ControlModifier);
    QVERIFY(!display->isKeyboardGrabbed());
    QTest::keyClick(display, Qt::Key_F4, Qt::AltModifier);
    sendMarker();
    // The first four lines are the chord itself, which the server still receives in full, so no
    // modifier stays pressed there. The last two are the Alt of Alt+F4; F4, code 0x3e, is absent
    // because the shortcut took it.
    QCOMPARE(keysUntilMarker(from),
             (QStringList {"KEY code=0x1d flags=0x0000 press", "KEY code=0x38 flags=0x0000 press",
                           "KEY code=0x38 flags=0x8000 release",
                           "KEY code=0x1d flags=0x8000 release", "KEY code=0x38 flags=0x0000 press",
                           "KEY code=0x38 flags=0x8000 release"}));
    QCOMPARE(triggered, QStringList {QStringLiteral("Alt+F4")});
}

QTEST_MAIN(TestRdpNativeInput)
#include "tst_rdpnativeinput.moc"
