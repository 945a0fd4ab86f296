/*
 * Sends key presses to a shown SessionWindow and checks which widget, dialog, menu or tab answers
 * them. Each test starts with cleared settings and a database seeded afresh by init(), so its
 * window must be built after the seeding. Every test but the last goes through showActive(),
 * because focus and shortcuts need an active window. Where a dialog or context menu is expected, a
 * ModalAnswerer is armed before the key or call that opens it. The last test presses nothing and
 * asks ApplicationShortcuts::matches directly.
 */
#include "ApplicationShortcuts.h"
#include "ModalAnswerer.h"
#include "ProfilesTestSupport.h"
#include "ProfilesWindow.h"
#include "SessionTab.h"
#include "SessionWindow.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace ProfilesTestSupport;

// The application's keys from the Profiles tab, on a real profile database. VNC profiles open
// tabs that fail at once, so nothing here needs a server; the keys inside a session's terminal
// are tested against a real sshd in tst_sessionkeys.
class TestShortcuts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void keyboardStartsInTheList();
    void profilesTabKeys_data();
    void profilesTabKeys();
    void searchAndTreeByKeyboard();
    void tabKeys_data();
    void tabKeys();
    void everyMenuEntryHasItsOwnMnemonic();
    void menuBarOpensWithAlt();
    void applicationShortcutHook_data();
    void applicationShortcutHook();

private:
    void showActive(SessionWindow &window);
    // These helpers find the widgets by object name, so a rename of profileTree or searchEdit in
    // the Profiles tab makes them return null.
    static QTreeWidget *tree(SessionWindow &window)
    {
        return window.profilesTab()->findChild<QTreeWidget *>(QStringLiteral("profileTree"));
    }
    static QLineEdit *search(SessionWindow &window)
    {
        return window.profilesTab()->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
    }
    // Without Qt::MatchRecursive only top-level items are searched, so a profile inside a folder
    // is not found. value(0) turns an empty result into null.
    static QTreeWidgetItem *item(SessionWindow &window, const QString &name)
    {
        const QList<QTreeWidgetItem *> found = tree(window)->findItems(name, Qt::MatchExactly);
        return found.value(0);
    }
};

void TestShortcuts::initTestCase()
{
    setIdentity();
}

void TestShortcuts::init()
{
    QSettings().clear();
    // Removed here as well as in cleanup(), so that a database left by a run that was cut short
    // adds nothing. profilesTabKeys counts on exactly three profiles.
    removeDatabase();
    seed({makeProfile(QStringLiteral("alpha"), QStringLiteral("127.0.0.1"), QStringLiteral("VNC")),
          makeProfile(QStringLiteral("beta"), QStringLiteral("127.0.0.1"), QStringLiteral("VNC")),
          makeProfile(QStringLiteral("gamma"), QStringLiteral("127.0.0.1"),
                      QStringLiteral("VNC"))});
}

void TestShortcuts::cleanup()
{
    removeDatabase();
}

// Activation is up to the window system and comes later than the call, hence the wait. A failed
// QVERIFY records the failure and leaves this helper, not the test that called it.
void TestShortcuts::showActive(SessionWindow &window)
{
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// Without it the Profiles tab's keys would wait for a click.
void TestShortcuts::keyboardStartsInTheList()
{
    SessionWindow window;
    showActive(window);
    // Nothing in the test has set the focus or the current item, so both come from the window
    // itself.
    QCOMPARE(QApplication::focusWidget(), tree(window));
    QCOMPARE(tree(window)->currentItem(), item(window, QStringLiteral("alpha")));
    QTest::keyClick(tree(window), Qt::Key_Down);
    QCOMPARE(tree(window)->currentItem(), item(window, QStringLiteral("beta")));
}

void TestShortcuts::profilesTabKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("fromSearch");
    // The title of the dialog the key opens, empty for none.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("sessionTabs");

    QTest::newRow("Enter connects") << int(Qt::Key_Return) << 0 << false << "" << 1;
    // The keypad's Enter is a key code of its own and carries KeypadModifier, so a binding to
    // Return alone would not cover it.
    QTest::newRow("keypad Enter connects")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << "" << 1;
    QTest::newRow("F2 edits") << int(Qt::Key_F2) << 0 << false << "Edit Profile" << 0;
    QTest::newRow("Delete asks") << int(Qt::Key_Delete) << 0 << false << "Delete Profile" << 0;
    QTest::newRow("Ctrl+N in the tree")
            << int(Qt::Key_N) << int(Qt::ControlModifier) << false << "New Profile" << 0;
    // The same key from both widgets shows that New Profile does not depend on the tree having the
    // focus.
    QTest::newRow("Ctrl+N in the search box")
            << int(Qt::Key_N) << int(Qt::ControlModifier) << true << "New Profile" << 0;
    QTest::newRow("F1 opens the guide")
            << int(Qt::Key_F1) << 0 << false << "Kestrune User Guide" << 0;
    // Typed into the search box, these are text editing, not the tree's.
    QTest::newRow("Delete in the search box") << int(Qt::Key_Delete) << 0 << true << "" << 0;
    QTest::newRow("Enter in the search box") << int(Qt::Key_Return) << 0 << true << "" << 0;
}

void TestShortcuts::profilesTabKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, fromSearch);
    QFETCH(QString, dialog);
    QFETCH(int, sessionTabs);

    SessionWindow window;
    showActive(window);
    // The tree starts on alpha, so choosing beta lets the profile name checked below show that the
    // key acts on the current item and not just on the first.
    tree(window)->setCurrentItem(item(window, QStringLiteral("beta")));
    // The cast gives the two branches a common type, which QLineEdit and QTreeWidget pointers do
    // not have by themselves.
    QWidget *target = fromSearch ? static_cast<QWidget *>(search(window)) : tree(window);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);

    ModalAnswerer answerer;
    // Stays empty when no dialog appears, which is what the rows without a dialog title compare
    // with.
    QString seen;
    // The dialog is answered with a refusal: Escape in each, as the user would.
    answerer.answer([&seen](QWidget *modal) {
        seen = modal->windowTitle();
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
    });
    // A dialog run with exec() keeps keyClick from returning until it is closed, so the answerer
    // has to be armed by now.
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Where no dialog is expected there is no event to wait for; the 50 ms give an unwanted one
    // time to appear and be noted in seen.
    if (!dialog.isEmpty())
        QVERIFY(answerer.waitUntilAnswered());
    else
        QTest::qWait(50);
    QCOMPARE(seen, dialog);
    // The Profiles tab is the 1: Enter on beta gives 1 + 1 = 2 tabs, and the dialog rows stay at
    // 1.
    QCOMPARE(window.tabWidget()->count(), 1 + sessionTabs);
    if (sessionTabs > 0) {
        auto *tab = qobject_cast<SessionTab *>(window.tabWidget()->widget(1));
        QVERIFY(tab);
        QCOMPARE(tab->profile().name, QStringLiteral("beta"));
    }
    // Refused dialogs change nothing.
    QCOMPARE(storedProfiles().size(), 3);
}

// Ctrl+F, a search, Escape, the arrows and Enter reach a profile without the mouse.
void TestShortcuts::searchAndTreeByKeyboard()
{
    SessionWindow window;
    showActive(window);
    tree(window)->setFocus();
    QTest::keyClick(tree(window), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), search(window));

    // All three names contain an "a", so nothing is filtered out yet; "ta" further down occurs in
    // beta alone.
    QTest::keyClicks(search(window), QStringLiteral("a"));
    QCOMPARE(tree(window)->topLevelItemCount(), 3);
    QTest::keyClick(search(window), Qt::Key_Escape);
    // Had Escape left the "a" in place, the next search would read "ata" and match no profile.
    QCOMPARE(search(window)->text(), QString());
    QTest::keyClicks(search(window), QStringLiteral("ta"));
    QCOMPARE(tree(window)->topLevelItemCount(), 1);
    QTest::keyClick(search(window), Qt::Key_Escape);
    QCOMPARE(tree(window)->topLevelItemCount(), 3);
    QCOMPARE(QSettings().value(QStringLiteral("profiles/searchText")).toString(), QString());

    // Ctrl+F again selects the text, so that typing replaces it.
    QTest::keyClicks(search(window), QStringLiteral("zzz"));
    tree(window)->setFocus();
    QTest::keyClick(tree(window), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search(window), QStringLiteral("gam"));
    // If the old text were not selected, this would read "zzzgam".
    QCOMPARE(search(window)->text(), QStringLiteral("gam"));
    QTest::keyClick(search(window), Qt::Key_Escape);

    // This first Down only hands the keyboard to the tree, with alpha current. The two that follow
    // step over beta to gamma, and Up returns to beta for Enter to open.
    QTest::keyClick(search(window), Qt::Key_Down);
    QTRY_COMPARE(QApplication::focusWidget(), tree(window));
    QCOMPARE(tree(window)->currentItem(), item(window, QStringLiteral("alpha")));
    QTest::keyClick(tree(window), Qt::Key_Down);
    QTest::keyClick(tree(window), Qt::Key_Down);
    QCOMPARE(tree(window)->currentItem(), item(window, QStringLiteral("gamma")));
    QTest::keyClick(tree(window), Qt::Key_Up);
    QCOMPARE(tree(window)->currentItem(), item(window, QStringLiteral("beta")));
    QTest::keyClick(tree(window), Qt::Key_Return);
    QCOMPARE(window.tabWidget()->count(), 2);
    QCOMPARE(qobject_cast<SessionTab *>(window.tabWidget()->widget(1))->profile().name,
             QStringLiteral("beta"));
}

// from and to are tab indexes: 0 is Profiles, and 1 to 3 are alpha, beta and gamma in the order
// tabKeys() opens them. A to of -1 means that the tab at from has to be gone.
void TestShortcuts::tabKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << ctrl << 1 << 2;
    // With four tabs the step past the last one, 3 + 1, comes round to 0; the Ctrl+PgUp row goes
    // from 0 back to 3.
    QTest::newRow("Ctrl+PgDn wraps") << int(Qt::Key_PageDown) << ctrl << 3 << 0;
    QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << ctrl << 2 << 1;
    QTest::newRow("Ctrl+PgUp wraps") << int(Qt::Key_PageUp) << ctrl << 0 << 3;
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << 0 << 1;
    // Tab pressed with Shift can arrive as Key_Tab or as Key_Backtab, so each form has its row.
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Tab) << ctrlShift << 0 << 3;
    QTest::newRow("Ctrl+Shift+Backtab") << int(Qt::Key_Backtab) << ctrlShift << 2 << 1;
    QTest::newRow("Alt+1") << int(Qt::Key_1) << int(Qt::AltModifier) << 3 << 0;
    // The digit counts from 1 with Profiles as the first tab, so Alt+3 goes to index 2. Alt+5
    // would be index 4, which four tabs do not have, and the current tab stays.
    QTest::newRow("Alt+3") << int(Qt::Key_3) << int(Qt::AltModifier) << 0 << 2;
    QTest::newRow("Alt+5, no fifth tab") << int(Qt::Key_5) << int(Qt::AltModifier) << 2 << 2;
    QTest::newRow("Ctrl+Shift+W closes") << int(Qt::Key_W) << ctrlShift << 2 << -1;
    QTest::newRow("Ctrl+Shift+W leaves Profiles") << int(Qt::Key_W) << ctrlShift << 0 << 0;
}

void TestShortcuts::tabKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, from);
    QFETCH(int, to);

    SessionWindow window;
    for (const QString &name : {"alpha", "beta", "gamma"})
        window.openSession(makeProfile(name, QStringLiteral("127.0.0.1"), QStringLiteral("VNC")));
    showActive(window);
    QTabWidget *tabs = window.tabWidget();
    tabs->setCurrentIndex(from);
    // Held so that the closing row can tell that this very tab went and not a neighbour.
    QWidget *closing = tabs->widget(from);
    // The key goes where a user's would, to the focused widget, and to the window itself when
    // nothing has the focus.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (to >= 0) {
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->currentIndex(), to);
    } else {
        // A failed session is not live: it closes without a question.
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->indexOf(closing), -1);
    }
}

// Gathers the texts of every menu it can open and then demands that each entry has a mnemonic and
// shares it with no other entry of the same menu. The same letter in two different menus is
// allowed, as letters starts empty for each.
void TestShortcuts::everyMenuEntryHasItsOwnMnemonic()
{
    // Seeded before the window is built, so that the tree lists it; its context menu is opened
    // further down.
    seed({makeProfile(QStringLiteral("ssh"), QStringLiteral("127.0.0.1"), QStringLiteral("SSH"))});
    SessionWindow window;
    // Puts a session at tab index 1, the tab whose context menu is asked for below.
    window.openSession(
            makeProfile(QStringLiteral("vnc"), QStringLiteral("127.0.0.1"), QStringLiteral("VNC")));
    showActive(window);

    QHash<QString, QStringList> menus;
    const auto texts = [](const QMenu *menu) {
        QStringList entries;
        for (const QAction *action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return entries;
    };
    QStringList bar;
    for (QAction *action : window.menuBar()->actions()) {
        bar << action->text();
        menus.insert(action->text(), texts(action->menu()));
    }
    menus.insert(QStringLiteral("menu bar"), bar);

    // Choosing the theme the tab has already changes nothing.
    ModalAnswerer answerer;
    answerer.answerMenu(QStringLiteral("Theme/Dark"));
    window.showTabContextMenu(window.tabWidget()->tabBar()->tabRect(1).center());
    QVERIFY(answerer.waitUntilAnswered());
    // menuEntries() grows by one list for each menu passed through. The path Theme/Dark leads
    // through two, so 0 is the tab menu, 1 the theme menu, and the profile menu opened later is 2.
    menus.insert(QStringLiteral("tab menu"), answerer.menuEntries().value(0));
    menus.insert(QStringLiteral("theme menu"), answerer.menuEntries().value(1));

    // The tree has to be the page in front again, since the place to click is taken from the
    // item's rectangle in it.
    window.tabWidget()->setCurrentIndex(0);
    QTreeWidgetItem *profile = item(window, QStringLiteral("ssh"));
    QVERIFY(profile);
    answerer.answerMenu(QString());
    window.profilesTab()->showContextMenu(tree(window)->visualItemRect(profile).center());
    QVERIFY(answerer.waitUntilAnswered());
    menus.insert(QStringLiteral("profile menu"), answerer.menuEntries().value(2));

    // Gives the letter after the ampersand in upper case, so "Quic&k Connect..." yields K, and a
    // null QChar when there is none. Upper case makes "&h" and "&H" clash, as they do on the
    // keyboard. The loop stops one short of the end because it reads the character at i + 1.
    const auto mnemonicOf = [](const QString &text) {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('&') && text.at(i + 1) != QLatin1Char('&'))
                return text.at(i + 1).toUpper();
        }
        return QChar();
    };
    // Four menus from the bar, the bar itself, and the tab, theme and profile menus. The hash is
    // keyed by title, so two menus with one title would leave fewer than 8.
    QCOMPARE(menus.size(), 8);
    for (auto menu = menus.cbegin(); menu != menus.cend(); ++menu) {
        // An empty list would pass the loop below unchecked. It is also what value() gives if the
        // answerer recorded fewer menus than expected.
        QVERIFY2(!menu->isEmpty(), qPrintable(menu.key()));
        QSet<QChar> letters;
        for (const QString &entry : *menu) {
            if (entry == QLatin1String("-"))
                continue;
            const QChar mnemonic = mnemonicOf(entry);
            QVERIFY2(!mnemonic.isNull(), qPrintable(menu.key() + ": " + entry));
            QVERIFY2(!letters.contains(mnemonic), qPrintable(menu.key() + ": " + entry));
            letters.insert(mnemonic);
        }
    }
}

void TestShortcuts::menuBarOpensWithAlt()
{
    SessionWindow window;
    showActive(window);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_F,
                    Qt::AltModifier);
    // The menu may open only after some turns of the event loop, so the popup is polled for before
    // it is used.
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *file = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QCOMPARE(file->title(), QStringLiteral("&File"));
    // An open popup takes the application's keyboard and mouse input, so it is closed before the
    // window goes.
    QTest::keyClick(file, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void TestShortcuts::applicationShortcutHook_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // True for keys that stay the application's while a session has the keyboard, false for those
    // the session gets.
    QTest::addColumn<bool>("application");

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << ctrl << true;
    QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << ctrl << true;
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << true;
    QTest::newRow("Ctrl+Shift+Backtab") << int(Qt::Key_Backtab) << ctrlShift << true;
    QTest::newRow("Alt+4") << int(Qt::Key_4) << int(Qt::AltModifier) << true;
    QTest::newRow("Ctrl+Shift+W") << int(Qt::Key_W) << ctrlShift << true;
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << true;
    // The Profiles tab's and a terminal's keys belong to the remote side in a session.
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << ctrl << false;
    QTest::newRow("Ctrl+K") << int(Qt::Key_K) << ctrl << false;
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << ctrl << false;
    QTest::newRow("Ctrl+plus") << int(Qt::Key_Plus) << ctrl << false;
    QTest::newRow("F2") << int(Qt::Key_F2) << 0 << false;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << false;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << false;
    QTest::newRow("a") << int(Qt::Key_A) << 0 << false;
}

void TestShortcuts::applicationShortcutHook()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, application);
    SessionWindow window;
    window.openSession(
            makeProfile(QStringLiteral("rdp"), QStringLiteral("127.0.0.1"), QStringLiteral("RDP")));
    QWidget *inSession = window.tabWidget()->widget(1);
    // Qt sends ShortcutOverride ahead of a key press to ask the focused widget whether it wants
    // the key for itself. Built by hand and passed straight to matches(), it needs neither focus
    // nor a shown window.
    const QKeyEvent event(QEvent::ShortcutOverride, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(ApplicationShortcuts::matches(inSession, &event), application);
}

QTEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
