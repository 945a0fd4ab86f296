/*
 * Opens sessions in a real session window and checks what the user sees of them: window titles,
 * tab labels and colours, menus, and settings that carry over to later tabs. The Profiles tab is
 * always at index 0 here, so the first session opened is at index 1. A menu blocks until it is
 * dismissed, so a test queues its answer with ModalAnswerer first, then opens the menu, then waits
 * until the answer was used. Settings are cleared before each test and each data row, because
 * several tests read defaults that others write.
 */
#include "ModalAnswerer.h"
#include "ProfilesWindow.h"
#include "SessionTab.h"
#include "SessionWindow.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

// Session tabs in the main window, with profiles whose backends need no server: VNC tabs fail
// at once with "not implemented", RDP tabs wait in their password prompt.
class TestSessionTabs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void windowTitlesFollowTabs();
    void ampersandInNameIsNoShortcut();
    void closeLeavesProfilesTab();
    void profilesTabTitlesTheWindowPlainly();
    void tabListReachesEveryTab();
    void labelColourPerState_data();
    void labelColourPerState();
    void failedTabTurnsRed();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void profilesTabHasNoMenu();
    void sessionMenuFollowsCurrentTab();
    void chosenLayoutSaysWhatIsSent();
    void menuActsOnTab();
    void preferencesReachLaterTabs();

private:
    // Every profile made here has the id 1, so tabs in one window differ by name and protocol, not
    // by id.
    static Profile profile(const QString &name, const QString &protocol);
    // The point is in the tab bar's own coordinates, which is how showTabContextMenu() is given
    // it.
    static QPoint tabCentre(SessionWindow &window, int index);
};

Profile TestSessionTabs::profile(const QString &name, const QString &protocol)
{
    Profile p;
    p.id = 1;
    p.name = name;
    p.host = QStringLiteral("127.0.0.1");
    // Text that does not read as RDP gets the VNC port, 5900.
    p.port = protocolFromText(protocol) == Protocol::Rdp ? 3389 : 5900;
    p.username = QStringLiteral("alice");
    p.protocol = protocol;
    return p;
}

QPoint TestSessionTabs::tabCentre(SessionWindow &window, int index)
{
    return window.tabWidget()->tabBar()->tabRect(index).center();
}

void TestSessionTabs::initTestCase()
{
    // The names select the store that QSettings() opens, so they have to be set before init()
    // clears it.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestSessionTabs::init()
{
    QSettings().clear();
}

void TestSessionTabs::windowTitlesFollowTabs()
{
    SessionWindow window;
    window.openSession(profile(QStringLiteral("alpha"), QStringLiteral("VNC")));
    // With a single session the window title names it.
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune Session - alpha"));
    QCOMPARE(window.tabWidget()->count(), 2);
    QCOMPARE(window.tabWidget()->currentIndex(), 1);
    QVERIFY(window.tabWidget()->tabText(1).startsWith(QStringLiteral("alpha")));

    window.openSession(profile(QStringLiteral("beta"), QStringLiteral("VNC")));
    // Two sessions share one title that names neither, and the newest tab is the current one.
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune Sessions"));
    QCOMPARE(window.tabWidget()->currentIndex(), 2);

    window.closeSessionTab(2);
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune Sessions"));
    window.closeSessionTab(1);
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune"));
    QCOMPARE(window.tabWidget()->count(), 1);
}

void TestSessionTabs::ampersandInNameIsNoShortcut()
{
    SessionWindow window;
    // Two sessions of the same name, so that the second needs a number to tell it apart.
    for (int i = 0; i < 2; ++i)
        window.openSession(profile(QStringLiteral("amp&x"), QStringLiteral("VNC")));
    for (const int index : {1, 2}) {
        const QString label = window.tabWidget()->tabText(index);
        // Qt takes a single & in a tab label as the mark of a shortcut and shows && as a plain
        // ampersand, so the name must be doubled in the label.
        QVERIFY2(QKeySequence::mnemonic(label).isEmpty(), qPrintable(label));
        QVERIFY2(label.startsWith(index == 1 ? QStringLiteral("amp&&x (")
                                             : QStringLiteral("amp&&x (2) (")),
                 qPrintable(label));
    }
    auto *tab = qobject_cast<SessionTab *>(window.tabWidget()->widget(2));
    // The title is the unescaped form: the same number, but one ampersand as in the profile.
    QVERIFY(window.tabTitle(tab).startsWith(QStringLiteral("amp&x (2) (")));
}

void TestSessionTabs::closeLeavesProfilesTab()
{
    SessionWindow window;
    window.openSession(profile(QStringLiteral("alpha"), QStringLiteral("VNC")));
    // Index 0 is the Profiles tab and 7 lies past the last tab. Both calls must change nothing.
    window.closeSessionTab(0);
    window.closeSessionTab(7);
    QCOMPARE(window.tabWidget()->count(), 2);
    QCOMPARE(window.tabWidget()->widget(0), window.profilesTab());
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune Session - alpha"));
}

void TestSessionTabs::profilesTabTitlesTheWindowPlainly()
{
    SessionWindow window;
    window.openSession(profile(QStringLiteral("web-key"), QStringLiteral("VNC")));
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune Session - web-key"));
    // Only the current tab changes here. The session stays open, yet the title drops its name
    // until its tab is chosen again.
    window.tabWidget()->setCurrentIndex(0);
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune"));
    window.tabWidget()->setCurrentIndex(1);
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune Session - web-key"));
}

// However many sessions push the Profiles tab out of the bar, a click reaches it.
void TestSessionTabs::tabListReachesEveryTab()
{
    SessionWindow window;
    // Twelve long names cannot fit in 640 pixels, so the bar has to scroll. The window is shown
    // because isVisible() below would be false in a hidden one.
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 12; ++i)
        window.openSession(profile(QStringLiteral("session-with-a-long-name-%1").arg(i),
                                   QStringLiteral("VNC")));
    // Twelve sessions after the Profiles tab, and the last one opened is current, so the list
    // starts out far from the tab it has to reach.
    QCOMPARE(window.tabWidget()->currentIndex(), 12);
    auto *listButton
            = window.tabWidget()->findChild<QToolButton *>(QStringLiteral("tabListButton"));
    QVERIFY(listButton);
    QVERIFY(listButton->isVisible());

    ModalAnswerer answerer;
    // Queued before the click, because the click opens the menu and does not come back until the
    // menu closes.
    answerer.answerMenu(QStringLiteral("Profiles"));
    listButton->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(window.tabWidget()->currentIndex(), 0);
    // The menu lists the twelve sessions and the Profiles tab.
    QCOMPARE(answerer.menuEntries().constFirst().size(), 13);
    const QStringList listed = answerer.menuEntries().constFirst();
    QCOMPARE(listed.constFirst(), QStringLiteral("Profiles"));
    // Entry 0 is Profiles and entry 1 is session 0, so entry 4 is session 3: the list keeps the
    // order of the tabs.
    QVERIFY2(listed.at(4).startsWith(QStringLiteral("session-with-a-long-name-3")),
             qPrintable(listed.join(QLatin1Char('|'))));
}

void TestSessionTabs::labelColourPerState_data()
{
    QTest::addColumn<SessionState>("state");
    QTest::addColumn<QString>("colour");
    QTest::newRow("connecting") << SessionState::Connecting << "#9a6700";
    QTest::newRow("connected") << SessionState::Connected << "#2e7d32";
    QTest::newRow("failed") << SessionState::Failed << "#c62828";
    // No colour of its own: the test reads the empty text as the palette's normal text colour.
    QTest::newRow("disconnected") << SessionState::Disconnected << QString();
}

void TestSessionTabs::labelColourPerState()
{
    QFETCH(SessionState, state);
    QFETCH(QString, colour);
    SessionWindow window;
    // An RDP tab waits in its prompt, so no change of its own paints over the state set below. A
    // VNC tab would fail and turn red by itself.
    window.openSession(profile(QStringLiteral("alpha"), QStringLiteral("RDP")));
    auto *tab = qobject_cast<SessionTab *>(window.tabWidget()->widget(1));
    QVERIFY(tab);
    window.updateTabStateColour(tab, state);
    const QColor expected = colour.isEmpty()
            ? window.tabWidget()->palette().color(QPalette::WindowText)
            : QColor(colour);
    QCOMPARE(window.tabWidget()->tabBar()->tabTextColor(1), expected);
}

void TestSessionTabs::failedTabTurnsRed()
{
    SessionWindow window;
    window.openSession(profile(QStringLiteral("vnc"), QStringLiteral("VNC")));
    // No events have run since the session was opened, so the failure has not reached the label
    // yet and it still has the normal colour.
    QCOMPARE(window.tabWidget()->tabBar()->tabTextColor(1),
             window.tabWidget()->palette().color(QPalette::WindowText));
    // Polling runs the event loop, which lets the failure arrive.
    QTRY_COMPARE(window.tabWidget()->tabBar()->tabTextColor(1), QColor("#c62828"));
    QVERIFY(window.tabWidget()->tabText(1).contains(QStringLiteral("Failed")));
}

void TestSessionTabs::contextMenuEntries_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QStringList>("entries");
    // The texts are compared exactly, with their order and their & marks. "-" stands for a
    // separator.
    const QStringList common {"&Disconnect",     "&Reconnect",         "Move to &New Window",
                              "&Move to Window", "Split Rig&ht With",  "Split D&own With",
                              "Show &Events",    "&Copy Events",       "E&xport Events",
                              "Clear E&vents",   "Al&ways Show Events"};
    QTest::newRow("RDP") << "RDP"
                         << common
                    + QStringList {"-",
                                   "F&ullscreen",
                                   "Send Ctrl+Alt+De&l",
                                   "Sc&aling",
                                   "Keyboard &Grab",
                                   "Keyboard La&yout",
                                   "This Computer's De&vices",
                                   "Show Tool&bar"};
    QTest::newRow("VNC") << "VNC"
                         << common
                    + QStringList {"-",
                                   "&Theme",
                                   "C&lear",
                                   "-",
                                   "&Increase Font Size",
                                   "Decrea&se Font Size",
                                   "Reset &Font Size",
                                   "Set Font Si&ze..."};
}

void TestSessionTabs::contextMenuEntries()
{
    QFETCH(QString, protocol);
    QFETCH(QStringList, entries);
    SessionWindow window;
    window.openSession(profile(QStringLiteral("one"), protocol));
    ModalAnswerer answerer;
    // This answer names no entry; the test only needs the texts the menu showed.
    answerer.answerMenu(QString());
    window.showTabContextMenu(tabCentre(window, 1));
    QVERIFY(answerer.waitUntilAnswered());
    // value(0) gives an empty list when no menu was recorded, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(answerer.menuEntries().value(0), entries);
}

void TestSessionTabs::profilesTabHasNoMenu()
{
    SessionWindow window;
    window.show();
    ModalAnswerer answerer;
    answerer.answerMenu(QString());
    window.showTabContextMenu(tabCentre(window, 0));
    // Gives a menu that opens late the time to use up the answer. The answer still pending
    // afterwards shows that none appeared.
    QTest::qWait(50);
    QCOMPARE(answerer.pendingAnswers(), 1);
}

// The menu bar's Session menu is the current tab's own menu.
void TestSessionTabs::sessionMenuFollowsCurrentTab()
{
    SessionWindow window;
    window.show();
    QMenu *session = nullptr;
    // The menu is found by its text, & included, as the menu bar holds it.
    for (QAction *action : window.menuBar()->actions()) {
        if (action->text() == QLatin1String("&Session"))
            session = action->menu();
    }
    QVERIFY(session);
    const auto entries = [session] {
        // The menu is filled when it is about to open. Sending the signal by hand refills it
        // without showing it; without that the list would be the one from the last time.
        Q_EMIT session->aboutToShow();
        QStringList texts;
        for (const QAction *action : session->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    QCOMPARE(entries(), QStringList({QStringLiteral("No Session in This Tab")}));
    // The entry is only a notice, so it must not be clickable.
    QVERIFY(!session->actions().constFirst()->isEnabled());

    window.openSession(profile(QStringLiteral("desk"), QStringLiteral("RDP")));
    window.openSession(profile(QStringLiteral("text"), QStringLiteral("VNC")));
    // One RDP and one VNC tab, whose menus differ, so a Session menu stuck on either tab would
    // fail the comparison for the other.
    for (int index : {1, 2}) {
        window.tabWidget()->setCurrentIndex(index);
        ModalAnswerer answerer;
        answerer.answerMenu(QString());
        window.showTabContextMenu(tabCentre(window, index));
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(entries(), answerer.menuEntries().value(0));
    }

    // Its entries act on the current tab.
    auto *text = qobject_cast<SessionTab *>(window.tabWidget()->widget(2));
    auto *desk = qobject_cast<SessionTab *>(window.tabWidget()->widget(1));
    // Called for its effect, not its result: it fills the menu once more for the current tab,
    // which is the second session.
    entries();
    for (QAction *action : session->actions()) {
        if (action->text() == QLatin1String("Show &Events"))
            action->trigger();
    }
    QVERIFY(text->isEventsPanelExpanded());
    // The other tab must stay as it was, which shows that the action went to the current tab
    // alone.
    QVERIFY(!desk->isEventsPanelExpanded());

    // Back on the Profiles tab, the menu must let go of the session it served before.
    window.tabWidget()->setCurrentIndex(0);
    QCOMPARE(entries(), QStringList({QStringLiteral("No Session in This Tab")}));
}

void TestSessionTabs::chosenLayoutSaysWhatIsSent()
{
    SessionWindow window;
    window.openSession(profile(QStringLiteral("desk"), QStringLiteral("RDP")));
    ModalAnswerer answerer;
    // The slash leads into a submenu, and the names are given without their & marks. The texts
    // recorded are those shown while choosing, so the submenu does not yet know of the German
    // layout.
    answerer.answerMenu(QStringLiteral("Keyboard Layout/German"));
    window.showTabContextMenu(tabCentre(window, 1));
    QVERIFY(answerer.waitUntilAnswered());
    // Entry 0 is the tab's menu and entry 1 the submenu opened from it.
    QVERIFY(!answerer.menuEntries().value(1).join('\n').contains(QLatin1String("position")));

    // Picks the other way of sending keys, but the submenu is recorded before that takes effect.
    // German is still the chosen layout in it, and its last entry explains what that means.
    answerer.answerMenu(QStringLiteral("Keyboard Layout/Local Keyboard"));
    window.showTabContextMenu(tabCentre(window, 1));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.menuEntries().constLast().constLast(),
             QStringLiteral("Keys go by their position; the remote computer types them with the "
                            "German layout"));
    answerer.answerMenu(QString());
    window.showTabContextMenu(tabCentre(window, 1));
    QVERIFY(answerer.waitUntilAnswered());
}

void TestSessionTabs::menuActsOnTab()
{
    SessionWindow window;
    window.openSession(profile(QStringLiteral("one"), QStringLiteral("VNC")));
    auto *tab = qobject_cast<SessionTab *>(window.tabWidget()->widget(1));
    QVERIFY(tab);
    ModalAnswerer answerer;

    answerer.answerMenu(QStringLiteral("Show Events"));
    window.showTabContextMenu(tabCentre(window, 1));
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(tab->isEventsPanelExpanded());
    // Opening one tab's log is no choice for every tab.
    QCOMPARE(QSettings().value("session/eventsPanelExpanded").toBool(), false);

    // This entry does write the setting, and it must not fold the panel that is already open.
    answerer.answerMenu(QStringLiteral("Always Show Events"));
    window.showTabContextMenu(tabCentre(window, 1));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(QSettings().value("session/eventsPanelExpanded").toBool(), true);
    QVERIFY(tab->isEventsPanelExpanded());

    answerer.answerMenu(QStringLiteral("Theme/Light"));
    window.showTabContextMenu(tabCentre(window, 1));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(tab->terminalTheme(), QStringLiteral("Light"));

    // Choosing this entry opens a dialog, so two answers are queued in the order they are needed:
    // first the menu's, then the dialog's. Both must be there before the menu opens, since the
    // call returns only after the dialog.
    answerer.answerMenu(QStringLiteral("Set Font Size..."));
    answerer.answerInputDialog(14);
    window.showTabContextMenu(tabCentre(window, 1));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(tab->terminalFontSize(), 14);

    answerer.answerMenu(QStringLiteral("Set Font Size..."));
    // An invalid QVariant carries no size, so the dialog ends without a choice and the 14 from
    // before has to stay.
    answerer.answerInputDialog(QVariant());
    window.showTabContextMenu(tabCentre(window, 1));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(tab->terminalFontSize(), 14);
}

void TestSessionTabs::preferencesReachLaterTabs()
{
    SessionWindow window;
    window.openSession(profile(QStringLiteral("first"), QStringLiteral("VNC")));
    auto *first = qobject_cast<SessionTab *>(window.tabWidget()->widget(1));
    QVERIFY(first);
    // Set on one tab, yet the window takes both values as the defaults for tabs opened later.
    first->setTerminalTheme(QStringLiteral("Solarized Dark"));
    first->setTerminalFontSize(14);
    QCOMPARE(window.sessionPreferences().defaultTerminalTheme, QStringLiteral("Solarized Dark"));
    QCOMPARE(window.sessionPreferences().terminalFontPointSize, 14);

    window.openSession(profile(QStringLiteral("second"), QStringLiteral("VNC")));
    auto *second = qobject_cast<SessionTab *>(window.tabWidget()->widget(2));
    QVERIFY(second);
    // The second tab was never given a theme or a size, so it can only have them from the window's
    // preferences.
    QCOMPARE(second->terminalTheme(), QStringLiteral("Solarized Dark"));
    QCOMPARE(second->terminalFontSize(), 14);

    // A new default does not restyle tabs already open.
    second->setTerminalTheme(QStringLiteral("Light"));
    QCOMPARE(first->terminalTheme(), QStringLiteral("Solarized Dark"));

    // A fresh QSettings shows that the choices were stored, not just kept by the window. The theme
    // is that of the last tab changed, while the size still comes from the first.
    QSettings settings;
    QCOMPARE(settings.value("session/defaultTerminalTheme").toString(), QStringLiteral("Light"));
    QCOMPARE(settings.value("session/terminalFontPointSize").toInt(), 14);
}

QTEST_MAIN(TestSessionTabs)
#include "tst_sessiontabs.moc"
