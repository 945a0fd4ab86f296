/*
 * Moves session tabs between a main window and detached windows by each route the program has: the
 * tab's context menu, direct calls such as moveToNewWindow(), and drag and drop events made by
 * hand. Tests that need a living terminal open it through SshSessionFixture and prove it alive
 * with typeAndSee(); those about tabs and menus alone open VNC profiles and type nothing. The
 * server is started once and shared, so a test compares the number of ssh invocations with a count
 * it took itself. A menu or message box blocks the code that opens it, so the ModalAnswerer has to
 * be given its answer before that step. Moves and closings may finish in the event loop, hence the
 * QTRY_ checks after them.
 */
#include "DetachedSessionWindow.h"
#include "InputBroadcast.h"
#include "KodoTerm.h"
#include "ModalAnswerer.h"
#include "SessionSplitPage.h"
#include "SessionStateColour.h"
#include "SessionSurface.h"
#include "SessionTab.h"
#include "SessionTabBar.h"
#include "SessionTabRegistry.h"
#include "SessionTabWidget.h"
#include "SessionTabsArea.h"
#include "SessionWindow.h"
#include "SessionWorkspace.h"
#include "SshSessionFixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A live SSH session moved to a window of its own and back, against a real sshd: the session
// is never reconnected, its terminal keeps what it showed and takes input in either window.
class TestDetachedSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sessionGoesOnThroughMoves();
    void closingTheWindowAsksAndEndsTheSession();
    void sessionsShareWindowsAndMoveOn();
    void droppedTabLandsWhereDropped();
    void tabPulledOffTheBarIsDragged_data();
    void tabPulledOffTheBarIsDragged();
    void dropOfForeignOrStaleDataIsIgnored_data();
    void dropOfForeignOrStaleDataIsIgnored();
    void closingWindowOfTwoLiveSessionsAsksWithTheCount();
    void sessionMenuFollowsTheCurrentTab();
    void detachedWindowSplitsAndLetsPanesGo();
    void splitPageMovesWhole();
    void broadcastReachesDetachedTerminals();

private:
    static bool typeAndSee(SessionTab *tab, const QString &marker);
    // Whether the target took a drop of the data at the position, delivered as the toolkit does.
    static bool drop(QWidget *target, const QMimeData *data, const QPoint &position);

    // One server for the whole run: started in initTestCase(), stopped in cleanupTestCase().
    SshSessionFixture m_ssh;
};

// Lets the shell work out 6*7, so the text waited for cannot be the echo of the typed line: for
// "before" the line reads "before-$((6*7))" and only its result reads "before-42". Use a new
// marker for each call on a terminal, since an older result still on the screen would satisfy the
// wait at once.
bool TestDetachedSession::typeAndSee(SessionTab *tab, const QString &marker)
{
    KodoTerm *term = tab->surface()->terminal();
    SshSessionFixture::typeLine(term, QStringLiteral("echo %1-$((6*7))").arg(marker));
    // Keeps the event loop running while it waits, which the terminal needs to receive anything.
    // After 20 seconds it gives up and returns false.
    return QTest::qWaitFor(
            [term, marker] { return term->screenText().contains(marker + QStringLiteral("-42")); },
            20000);
}

// The events go straight to the target, without a QDrag or a mouse. The position is in the
// target's own coordinates, and the data stays with the caller, who must keep it alive during the
// call.
bool TestDetachedSession::drop(QWidget *target, const QMimeData *data, const QPoint &position)
{
    QDragEnterEvent enter(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A widget that refuses the enter event gets no move or drop from the toolkit either, so the
    // sequence ends here.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    // Both later steps count: a target may accept the drag on entry and still refuse this position
    // or the drop itself.
    return move.isAccepted() && dropped.isAccepted();
}

void TestDetachedSession::initTestCase()
{
    // These names select the store that QSettings() opens, so they are set before it is cleared.
    // Clearing keeps settings from an earlier run out of the windows made below.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QSettings().clear();
    QString error;
    QVERIFY2(m_ssh.start(&error), qPrintable(error));
}

void TestDetachedSession::cleanupTestCase()
{
    m_ssh.stop();
}

void TestDetachedSession::sessionGoesOnThroughMoves()
{
    SessionWindow window;
    window.show();
    SessionTab *tab
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("mover")));
    QVERIFY(tab);
    QVERIFY(typeAndSee(tab, QStringLiteral("before")));
    // Taken after the connection is up, so any later increase means that ssh was started again.
    const int invocations = int(m_ssh.server().invocations().size());

    // Through the tab's own menu, as a user does.
    ModalAnswerer answerer;
    // Must be set before the menu opens, because showTabContextMenu() does not return until the
    // menu is closed.
    answerer.answerMenu(QStringLiteral("Move to New Window"));
    const int index = window.tabWidget()->indexOf(tab);
    // The menu is asked for at a point in the tab bar's coordinates, and the tab under that point
    // is the one it acts on.
    window.showTabContextMenu(window.tabWidget()->tabBar()->tabRect(index).center());
    QVERIFY(answerer.waitUntilAnswered());
    QTRY_COMPARE(window.detachedWindows().size(), 1);
    DetachedSessionWindow *detached = window.detachedWindows().constFirst();
    QCOMPARE(detached->tab(), tab);
    QCOMPARE(window.tabWidget()->indexOf(tab), -1);
    // What remains is the Profiles tab.
    QCOMPARE(window.tabWidget()->count(), 1);
    QVERIFY(detached->windowTitle().startsWith(QStringLiteral("mover (Connected)")));
    // A session in a detached window still counts for the main window.
    QCOMPARE(window.liveSessionCount(), 1);

    QCOMPARE(tab->state(), SessionState::Connected);
    // Output from before the move is still there, so the terminal was carried over and not built
    // anew.
    QVERIFY(tab->surface()->terminal()->screenText().contains(QStringLiteral("before-42")));
    QVERIFY(typeAndSee(tab, QStringLiteral("apart")));

    window.moveToMainWindow(tab);
    QTRY_VERIFY(window.detachedWindows().isEmpty());
    QCOMPARE(window.tabWidget()->currentWidget(), tab);
    QCOMPARE(tab->state(), SessionState::Connected);
    QVERIFY(typeAndSee(tab, QStringLiteral("back")));
    QVERIFY(tab->surface()->terminal()->screenText().contains(QStringLiteral("apart-42")));
    // One ssh all along: nothing was reconnected.
    QCOMPARE(int(m_ssh.server().invocations().size()), invocations);
}

void TestDetachedSession::closingTheWindowAsksAndEndsTheSession()
{
    SessionWindow window;
    window.show();
    SessionTab *tab
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("mover")));
    QVERIFY(tab);
    window.moveToNewWindow(tab);
    QCOMPARE(window.detachedWindows().size(), 1);
    // A QPointer turns null when the window is deleted, so the checks below can tell a window that
    // stayed from one that is gone. A plain pointer would dangle after the second close.
    QPointer<DetachedSessionWindow> detached = window.detachedWindows().constFirst();

    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::No);
    detached->close();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles().value(0), QStringLiteral("Close Session"));
    // The answer No has to leave both the window and its session in place.
    QVERIFY(detached);
    QCOMPARE(window.liveSessionCount(), 1);

    QPointer<SessionTab> watched = tab;
    // An answer serves one box, so the second attempt needs its own.
    answerer.answerMessageBox(QMessageBox::Yes);
    detached->close();
    QVERIFY(answerer.waitUntilAnswered());
    // The window is deleted some time after close() returns. Once it is gone the tab must be gone
    // with it, so the next line does not wait.
    QTRY_VERIFY(!detached);
    QVERIFY(!watched);
    QCOMPARE(window.liveSessionCount(), 0);
}

// Two sessions in one detached window, one moved on to a second window through the tab's menu
// and back; every terminal keeps its text and no ssh is started again.
void TestDetachedSession::sessionsShareWindowsAndMoveOn()
{
    SessionWindow window;
    window.show();
    SessionTab *alpha
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("alpha")));
    SessionTab *beta
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("beta")));
    QVERIFY(alpha && beta);
    QVERIFY(typeAndSee(alpha, QStringLiteral("alpha-start")));
    QVERIFY(typeAndSee(beta, QStringLiteral("beta-start")));
    // The baseline is taken with both sessions connected, so it covers every ssh this test may
    // start.
    const int invocations = int(m_ssh.server().invocations().size());

    window.moveToNewWindow(alpha);
    QCOMPARE(window.detachedWindows().size(), 1);
    QPointer<DetachedSessionWindow> first = window.detachedWindows().constFirst();
    ModalAnswerer answerer;
    // The text before the slash names the submenu and the rest its entry. The entry is the target
    // window's title, which follows that window's current tab, so it is read just before use.
    answerer.answerMenu(QStringLiteral("Move to Window/") + first->windowTitle());
    window.showTabContextMenu(
            window.tabWidget()->tabBar()->tabRect(window.tabWidget()->indexOf(beta)).center());
    QVERIFY(answerer.waitUntilAnswered());
    QTRY_COMPARE(first->sessionTabs(), QList<SessionTab *>({alpha, beta}));
    QCOMPARE(window.tabWidget()->count(), 1);
    QCOMPARE(first->area()->tabWidget()->count(), 2);
    // The tab that moved in becomes the current one, and the window title follows it.
    QCOMPARE(first->tab(), beta);
    QVERIFY(first->windowTitle().startsWith(QStringLiteral("beta (Connected)")));
    QCOMPARE(window.liveSessionCount(), 2);
    QCOMPARE(window.allSessionTabs().size(), 2);
    QVERIFY(typeAndSee(alpha, QStringLiteral("alpha-first")));

    // The detached window's own menu offers the way on, and the Session menu its way back.
    window.moveToNewWindow(beta);
    // Moving beta on leaves alpha behind, so the first window stays open and a second one joins
    // the list.
    QCOMPARE(window.detachedWindows().size(), 2);
    QPointer<DetachedSessionWindow> second = window.detachedWindows().constLast();
    QCOMPARE(second->sessionTabs(), QList<SessionTab *>({beta}));
    QCOMPARE(first->sessionTabs(), QList<SessionTab *>({alpha}));
    QVERIFY(typeAndSee(beta, QStringLiteral("beta-second")));
    answerer.answerMenu(QStringLiteral("Move to Window/") + first->windowTitle());
    second->area()->showTabContextMenu(second->area()->tabWidget()->tabBar()->tabRect(0).center());
    QVERIFY(answerer.waitUntilAnswered());
    // A window whose last session left closes.
    QTRY_VERIFY(!second);
    QCOMPARE(window.detachedWindows(), QList<DetachedSessionWindow *>({first}));
    QCOMPARE(first->sessionTabs(), QList<SessionTab *>({alpha, beta}));

    // The first window still holds beta after this and has to stay open; it closes only when beta
    // leaves as well.
    window.moveToMainWindow(alpha);
    QVERIFY(first);
    // A null target stands for the main window.
    window.moveToWindow(beta, nullptr);
    QTRY_VERIFY(!first);
    // Tabs that are moved without a position are added at the end, so the order is that of the two
    // moves.
    QCOMPARE(window.sessionTabs(), QList<SessionTab *>({alpha, beta}));
    for (SessionTab *tab : {alpha, beta})
        QCOMPARE(tab->state(), SessionState::Connected);
    QVERIFY(typeAndSee(beta, QStringLiteral("beta-back")));
    const QString betaText = beta->surface()->terminal()->screenText();
    QVERIFY(betaText.contains(QStringLiteral("beta-start-42")));
    QVERIFY(betaText.contains(QStringLiteral("beta-second-42")));
    QVERIFY(alpha->surface()->terminal()->screenText().contains(QStringLiteral("alpha-first-42")));
    QCOMPARE(int(m_ssh.server().invocations().size()), invocations);
}

// A tab dropped on a bar goes there at the drop position: onto a detached window's bar and back
// before the first session of the main window, never before its Profiles tab.
void TestDetachedSession::droppedTabLandsWhereDropped()
{
    SessionWindow window;
    window.show();
    SessionTab *alpha
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("alpha")));
    SessionTab *beta
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("beta")));
    SessionTab *gamma
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("gamma")));
    QVERIFY(alpha && beta && gamma);
    QVERIFY(typeAndSee(beta, QStringLiteral("dragged")));
    const int invocations = int(m_ssh.server().invocations().size());
    window.moveToNewWindow(alpha);
    // value(0) gives a null pointer for an empty list, so a failed move ends in the check below
    // and not in a crash.
    DetachedSessionWindow *detached = window.detachedWindows().value(0);
    QVERIFY(detached);

    // Onto the left half of the detached window's only tab.
    QTabBar *detachedBar = detached->area()->tabWidget()->tabBar();
    // The data names the tab and is not used up by a drop: the same object serves again below,
    // after beta has changed windows.
    const std::unique_ptr<QMimeData> betaData(SessionTabRegistry::mimeData(beta));
    // Two pixels inside the corner lies in the left half of alpha's tab, so beta is put before it.
    QVERIFY(drop(detachedBar, betaData.get(), detachedBar->tabRect(0).topLeft() + QPoint(2, 2)));
    QTRY_COMPARE(detached->sessionTabs(), QList<SessionTab *>({beta, alpha}));
    QCOMPARE(window.sessionTabs(), QList<SessionTab *>({gamma}));

    // Onto the Profiles tab: the session lands after it.
    QTabBar *mainBar = window.tabWidget()->tabBar();
    QVERIFY(drop(mainBar, betaData.get(), mainBar->tabRect(0).center()));
    QTRY_COMPARE(window.sessionTabs(), QList<SessionTab *>({beta, gamma}));
    // Index 0 belongs to the Profiles tab, so 1 is the first place a session can take.
    QCOMPARE(window.tabWidget()->indexOf(beta), 1);
    QCOMPARE(window.tabWidget()->currentWidget(), beta);

    // Beside the tabs, where the tab widget and not the bar is under the mouse: at the end.
    const std::unique_ptr<QMimeData> alphaData(SessionTabRegistry::mimeData(alpha));
    auto *tabs = window.tabWidget();
    // The point is in the tab widget's coordinates, and the bar's geometry is in those too, being
    // relative to its parent. The check below makes sure that the point really lies to the right
    // of the bar.
    const QPoint beside(tabs->width() - 60, mainBar->geometry().center().y());
    QVERIFY(tabs->tabBar()->geometry().right() < beside.x());
    QVERIFY(drop(tabs, alphaData.get(), beside));
    // Alpha was the last session of the detached window, so the drop also closes that window.
    QTRY_VERIFY(window.detachedWindows().isEmpty());
    QCOMPARE(window.sessionTabs(), QList<SessionTab *>({beta, gamma, alpha}));

    QCOMPARE(beta->state(), SessionState::Connected);
    QVERIFY(beta->surface()->terminal()->screenText().contains(QStringLiteral("dragged-42")));
    QVERIFY(typeAndSee(beta, QStringLiteral("dropped")));
    QCOMPARE(int(m_ssh.server().invocations().size()), invocations);
}

void TestDetachedSession::tabPulledOffTheBarIsDragged_data()
{
    QTest::addColumn<int>("index");
    // The way the mouse goes from the centre of the tab, so a negative y leads above the bar.
    QTest::addColumn<QPoint>("pull");
    QTest::addColumn<bool>("dragged");
    QTest::newRow("session tab, well below the bar") << 1 << QPoint(30, 120) << true;
    QTest::newRow("session tab, well above the bar") << 1 << QPoint(0, -90) << true;
    // A long way sideways with little height stays with the bar, so the direction matters and not
    // the distance alone.
    QTest::newRow("session tab, along the bar") << 1 << QPoint(200, 10) << false;
    // The same pull as in the first row, on the tab that may not leave.
    QTest::newRow("Profiles tab, well below the bar") << 0 << QPoint(30, 120) << false;
}

// A tab leaves the bar as a drag only when pulled well clear of it, and the Profiles tab never.
void TestDetachedSession::tabPulledOffTheBarIsDragged()
{
    QFETCH(int, index);
    QFETCH(QPoint, pull);
    QFETCH(bool, dragged);
    SessionWindow window;
    window.move(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Profile text = m_ssh.profile(QStringLiteral("text"));
    text.protocol = QStringLiteral("VNC");
    window.openSession(text);
    // Two sessions give the bar tabs at 1 and 2 beside the Profiles tab at 0, so a pull along the
    // bar has a neighbour to pass.
    window.openSession(text);
    auto *bar = qobject_cast<SessionTabBar *>(window.tabWidget()->tabBar());
    QVERIFY(bar);
    // The signal marks the point where the bar hands the tab over as a drag, so counting it is
    // enough to tell whether one began.
    QSignalSpy drags(bar, &SessionTabBar::tabDragRequested);
    const QPoint start = bar->tabRect(index).center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
    // Moves in four steps, as a hand would. For a pull of (30, 120) the offsets are (8, 30), (15,
    // 60), (23, 90) and (30, 120), with halves rounded up.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(bar, start + pull * step / 4);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, start + pull);
    // Several steps may lie clear of the bar, yet one press may ask for a drag only once.
    QCOMPARE(drags.size(), dragged ? 1 : 0);
    if (dragged)
        QCOMPARE(drags.constFirst().constFirst().toInt(), index);
}

void TestDetachedSession::dropOfForeignOrStaleDataIsIgnored_data()
{
    // Selects how the test below builds its data; "text" is what its last branch handles.
    QTest::addColumn<QString>("kind");
    QTest::newRow("another program's id") << "foreign";
    QTest::newRow("a closed tab") << "stale";
    QTest::newRow("no number") << "garbage";
    QTest::newRow("a plain text drag") << "text";
}

void TestDetachedSession::dropOfForeignOrStaleDataIsIgnored()
{
    QFETCH(QString, kind);
    SessionWindow window;
    window.show();
    Profile text = m_ssh.profile(QStringLiteral("text"));
    text.protocol = QStringLiteral("VNC");
    window.openSession(text);
    window.openSession(text);
    auto *kept = qobject_cast<SessionTab *>(window.tabWidget()->widget(1));
    auto *closing = qobject_cast<SessionTab *>(window.tabWidget()->widget(2));
    QVERIFY(kept && closing);
    window.moveToNewWindow(kept);
    QPointer<DetachedSessionWindow> detached = window.detachedWindows().value(0);
    QVERIFY(detached);

    // Named while it was open, closed before the drop.
    std::unique_ptr<QMimeData> stale(SessionTabRegistry::mimeData(closing));
    window.closeSessionTab(window.tabWidget()->indexOf(closing));
    // One session is detached and the other closed, which leaves the Profiles tab.
    QCOMPARE(window.tabWidget()->count(), 1);

    std::unique_ptr<QMimeData> data(SessionTabRegistry::mimeData(kept));
    const QByteArray payload = data->data(SessionTabRegistry::mimeType());
    // The payload is a token, a colon and the id of the tab. The token keeps its colon here, so
    // that an id can be put straight behind it.
    const QByteArray token = payload.left(payload.indexOf(':') + 1);
    if (kind == QLatin1String("foreign")) {
        // The same id as another Kestrune would write it.
        data->setData(SessionTabRegistry::mimeType(), "5eed:" + payload.mid(token.size()));
    } else if (kind == QLatin1String("stale")) {
        data = std::move(stale);
    } else if (kind == QLatin1String("garbage")) {
        // The token is the right one, so only the id can be the reason for the refusal.
        data->setData(SessionTabRegistry::mimeType(), token + "x");
    } else {
        // Carries the valid payload, but as plain text and not under the registry's own type, so
        // the type alone has to decide.
        data = std::make_unique<QMimeData>();
        data->setText(QString::fromLatin1(payload));
    }
    QTabBar *bar = window.tabWidget()->tabBar();
    // A valid tab is accepted at this very spot, as droppedTabLandsWhereDropped() shows, so the
    // refusal is due to the data.
    QVERIFY(!drop(bar, data.get(), bar->tabRect(0).center()));
    // A move may be carried out later by the event loop. The wait gives a wrongly taken drop time
    // to show before the checks that nothing changed.
    QTest::qWait(50);
    QVERIFY(detached);
    QCOMPARE(detached->sessionTabs(), QList<SessionTab *>({kept}));
    QCOMPARE(window.tabWidget()->count(), 1);
}

void TestDetachedSession::closingWindowOfTwoLiveSessionsAsksWithTheCount()
{
    SessionWindow window;
    window.show();
    SessionTab *alpha
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("alpha")));
    SessionTab *beta
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("beta")));
    QVERIFY(alpha && beta);
    window.moveToNewWindow(alpha);
    QPointer<DetachedSessionWindow> detached = window.detachedWindows().value(0);
    QVERIFY(detached);
    window.moveToWindow(beta, detached);
    QCOMPARE(detached->sessionTabs().size(), 2);

    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::No);
    detached->close();
    QVERIFY(answerer.waitUntilAnswered());
    // With two sessions the box has another title than "Close Session", which a window with one
    // session shows, and its text gives the number.
    QCOMPARE(answerer.titles().value(0), QStringLiteral("Close Window"));
    QCOMPARE(answerer.texts().value(0), QStringLiteral("Close 2 open sessions?"));
    QVERIFY(detached);
    QCOMPARE(detached->sessionTabs(), QList<SessionTab *>({alpha, beta}));
    QCOMPARE(window.liveSessionCount(), 2);
    // After the answer No the sessions must still work, not just be listed.
    QVERIFY(typeAndSee(beta, QStringLiteral("kept")));

    QPointer<SessionTab> watchedAlpha = alpha;
    QPointer<SessionTab> watchedBeta = beta;
    answerer.answerMessageBox(QMessageBox::Yes);
    detached->close();
    QVERIFY(answerer.waitUntilAnswered());
    QTRY_VERIFY(!detached);
    // Both tabs end with the window, and neither is handed back to the main one.
    QVERIFY(!watchedAlpha && !watchedBeta);
    QCOMPARE(window.liveSessionCount(), 0);
}

// A detached window's Session menu is its current tab's menu, after the way back.
void TestDetachedSession::sessionMenuFollowsTheCurrentTab()
{
    SessionWindow window;
    window.show();
    Profile text = m_ssh.profile(QStringLiteral("one"));
    text.protocol = QStringLiteral("VNC");
    window.openSession(text);
    text.name = QStringLiteral("two");
    window.openSession(text);
    auto *one = qobject_cast<SessionTab *>(window.tabWidget()->widget(1));
    auto *two = qobject_cast<SessionTab *>(window.tabWidget()->widget(2));
    window.moveToNewWindow(one);
    DetachedSessionWindow *detached = window.detachedWindows().value(0);
    QVERIFY(detached);
    window.moveToWindow(two, detached);
    // The Session menu is the first one in the menu bar.
    QMenu *session = detached->menuBar()->actions().value(0)->menu();
    QVERIFY(session);
    // Sends the signal that opening the menu would send, so its entries are brought up to date
    // without a popup that blocks. Separators become "-" to make the lists comparable.
    const auto entries = [session] {
        Q_EMIT session->aboutToShow();
        QStringList texts;
        for (const QAction *action : session->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    ModalAnswerer answerer;
    for (int index : {0, 1}) {
        detached->area()->tabWidget()->setCurrentIndex(index);
        answerer.answerMenu(QString());
        detached->area()->showTabContextMenu(
                detached->area()->tabWidget()->tabBar()->tabRect(index).center());
        QVERIFY(answerer.waitUntilAnswered());
        // The last menu the answerer saw is the context menu of the tab at this index. The Session
        // menu must hold the way back, a separator and then exactly those entries.
        QCOMPARE(entries(),
                 QStringList({QStringLiteral("Move &Back to Main Window"), QStringLiteral("-")})
                         + answerer.menuEntries().constLast());
    }

    detached->area()->tabWidget()->setCurrentIndex(0);
    // Called for the signal it sends, which points the menu at the tab that has just become
    // current; the list it returns is not needed.
    entries();
    // The first entry is the way back to the main window.
    session->actions().constFirst()->trigger();
    QTRY_COMPARE(window.sessionTabs(), QList<SessionTab *>({one}));
    QCOMPARE(detached->sessionTabs(), QList<SessionTab *>({two}));
    // The tab that stays behind becomes the current one, and the title changes to it.
    QCOMPARE(detached->tab(), two);
    QVERIFY(detached->windowTitle().startsWith(QStringLiteral("two (")));
}

// A detached window splits as the main window does; a pane moved on leaves a split of one, which
// gives its session a tab again.
void TestDetachedSession::detachedWindowSplitsAndLetsPanesGo()
{
    SessionWindow window;
    window.show();
    Profile text = m_ssh.profile(QStringLiteral("left"));
    text.protocol = QStringLiteral("VNC");
    window.openSession(text);
    text.name = QStringLiteral("right");
    window.openSession(text);
    auto *left = qobject_cast<SessionTab *>(window.tabWidget()->widget(1));
    auto *right = qobject_cast<SessionTab *>(window.tabWidget()->widget(2));
    window.moveToNewWindow(left);
    DetachedSessionWindow *detached = window.detachedWindows().value(0);
    QVERIFY(detached);
    window.moveToWindow(right, detached);

    ModalAnswerer answerer;
    // The entry bears the title that the area shows for the other tab, so it is asked from there
    // and not spelt out.
    answerer.answerMenu(QStringLiteral("Split Right With/") + detached->area()->tabTitle(right));
    detached->area()->showTabContextMenu(
            detached->area()->tabWidget()->tabBar()->tabRect(0).center());
    QVERIFY(answerer.waitUntilAnswered());
    QTRY_COMPARE(detached->area()->splitPages().size(), 1);
    // The page holds both sessions in a single tab, so two tabs have become one, while
    // sessionTabs() still lists both.
    QCOMPARE(detached->area()->tabWidget()->count(), 1);
    QCOMPARE(window.splitPageOf(right), detached->area()->splitPages().constFirst());
    QCOMPARE(detached->sessionTabs(), QList<SessionTab *>({left, right}));

    // Takes one of the two panes away, which dissolves the page: left is back at index 0 as a
    // plain tab with its own title.
    window.moveToMainWindow(right);
    QCOMPARE(window.sessionTabs(), QList<SessionTab *>({right}));
    QVERIFY(detached->area()->splitPages().isEmpty());
    QCOMPARE(detached->area()->indexOfTab(left), 0);
    QCOMPARE(detached->area()->tabWidget()->tabText(0), detached->area()->tabTitle(left));
}

// A split page's tab dropped on another bar takes all its panes along, and they stay in step with
// their sessions there.
void TestDetachedSession::splitPageMovesWhole()
{
    SessionWindow window;
    window.show();
    Profile text = m_ssh.profile(QStringLiteral("up"));
    text.protocol = QStringLiteral("VNC");
    QList<SessionTab *> tabs;
    for (const QString name :
         {QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("by")}) {
        text.name = name;
        window.openSession(text);
        // A newly opened session becomes the current tab, so this picks up the one just made.
        tabs << qobject_cast<SessionTab *>(window.tabWidget()->currentWidget());
    }
    // The third session gives the detached window a tab to drop onto.
    window.moveToNewWindow(tabs.at(2));
    QPointer<DetachedSessionWindow> detached = window.detachedWindows().value(0);
    QVERIFY(detached);
    window.splitWith(tabs.at(0), tabs.at(1), Qt::Vertical);
    SessionSplitPage *page = window.splitPageOf(tabs.at(0));
    QVERIFY(page);

    // A split page is named in the drag data just as a single tab is.
    const std::unique_ptr<QMimeData> data(SessionTabRegistry::mimeData(page));
    QTabBar *bar = detached->area()->tabWidget()->tabBar();
    // Dropped on the left half of the only tab there, so both panes come before the session that
    // was already in the window.
    QVERIFY(drop(bar, data.get(), bar->tabRect(0).topLeft() + QPoint(2, 2)));
    QTRY_COMPARE(detached->area()->splitPages(), QList<SessionSplitPage *>({page}));
    QCOMPARE(detached->sessionTabs(), QList<SessionTab *>({tabs.at(0), tabs.at(1), tabs.at(2)}));
    // The whole page has left, and only the Profiles tab is still here.
    QCOMPARE(window.tabWidget()->count(), 1);
    QCOMPARE(detached->area()->tabWidget()->tabText(0), QStringLiteral("up | down"));
    QCOMPARE(window.splitPageOf(tabs.at(1)), page);

    // Its sessions are this window's now: back to tabs here, labelled and coloured here.
    window.backToTabs(tabs.at(1));
    QVERIFY(detached->area()->splitPages().isEmpty());
    // The two panes and the session that was there before.
    QCOMPARE(detached->area()->tabWidget()->count(), 3);
    for (SessionTab *tab : {tabs.at(0), tabs.at(1)}) {
        const int index = detached->area()->indexOfTab(tab);
        QVERIFY(index >= 0);
        QCOMPARE(detached->area()->tabWidget()->tabText(index), detached->area()->tabTitle(tab));
        // The colour is worked out from the detached window's own palette, so a colour kept from
        // the main window could show up here.
        QCOMPARE(detached->area()->tabWidget()->tabBar()->tabTextColor(index),
                 sessionStateColour(tab->state(), detached->area()->tabWidget()->palette()));
    }
}

// Broadcast to all terminals takes those of detached windows too, marks their tabs there, and
// the bytes arrive at the server as typed in the main window.
void TestDetachedSession::broadcastReachesDetachedTerminals()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SessionWindow window;
    window.resize(900, 600);
    window.show();
    QList<SessionTab *> tabs;
    QStringList files;
    for (const QString name : {QStringLiteral("here"), QStringLiteral("apart")}) {
        SessionTab *tab = SshSessionFixture::openConnected(window, m_ssh.profile(name));
        QVERIFY(tab);
        const QString file = dir.filePath(name);
        // Raw mode passes Ctrl+C on as a byte where it would otherwise interrupt the program, and
        // cat -v writes that byte as "^C". The exec puts cat in the place of the shell, so
        // whatever is typed from then on ends up in the file.
        SshSessionFixture::typeLine(tab->surface()->terminal(),
                                    QStringLiteral("stty raw -echo; exec cat -v > %1").arg(file));
        // The shell opens the file only after stty has finished, so once the file exists the
        // terminal is in raw mode and keys may be sent.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 20000);
        tabs << tab;
        files << file;
    }
    // Opens the file afresh on each call and gives an empty text if that fails, so the waits below
    // simply try again.
    const auto received = [&files](int i) {
        QFile file(files.at(i));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    };
    window.moveToNewWindow(tabs.at(1));
    DetachedSessionWindow *detached = window.detachedWindows().value(0);
    QVERIFY(detached);

    // Through the entry in the detached window's own menu.
    QAction *all = nullptr;
    // The text has to match with its "&", which marks the shortcut letter.
    for (QAction *action : detached->workspaceMenu()->actions())
        if (action->text() == QLatin1String("&Broadcast Input to All Terminals"))
            all = action;
    QVERIFY(all);
    all->trigger();
    QVERIFY(window.workspace()->broadcast()->isActive());
    // A detached window has no Profiles tab, so its session is at index 0, while the one in the
    // main window is at 1.
    QVERIFY(!detached->area()->tabWidget()->tabIcon(0).isNull());
    QVERIFY(!window.tabWidget()->tabIcon(1).isNull());
    auto *status = detached->statusBar()->findChild<QLabel *>();
    QVERIFY(status && status->isVisible());
    QCOMPARE(status->text(), QStringLiteral("Broadcasting input to 2 terminals"));

    KodoTerm *source = tabs.at(0)->surface()->terminal();
    source->setFocus();
    // The keys go to the terminal in the main window only. The other file can fill up only through
    // the broadcast.
    QTest::keyClicks(source, QStringLiteral("<go>"));
    QTest::keyClick(source, Qt::Key_C, Qt::ControlModifier);
    // Index 0 is the terminal typed into and 1 the detached one; both servers' ends must show the
    // same bytes, with Ctrl+C as "^C".
    for (int i = 0; i < 2; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(received(i).endsWith(QStringLiteral("<go>^C")), 20000);

    // Back in the main window it stays in the set, marked on its tab there.
    window.moveToMainWindow(tabs.at(1));
    QTRY_VERIFY(window.detachedWindows().isEmpty());
    QVERIFY(!window.tabWidget()->tabIcon(window.tabWidget()->indexOf(tabs.at(1))).isNull());
    // One more key after the move shows that the terminal still receives, and the expected text
    // grows to "<go>^C!".
    QTest::keyClicks(source, QStringLiteral("!"));
    for (int i = 0; i < 2; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(received(i).endsWith(QStringLiteral("<go>^C!")), 20000);
    window.workspace()->stopBroadcast();
}

// Creates a full QApplication, which the windows in these tests need.
QTEST_MAIN(TestDetachedSession)
#include "tst_detachedsession.moc"
