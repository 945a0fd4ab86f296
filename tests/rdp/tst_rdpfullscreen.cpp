/*
 * Puts one RDP tab of a real SessionWindow into fullscreen and brings it out again, with a local
 * RdpTestServer at the other end. QtTest runs init() before each test row, so a test starts with a
 * fresh server, a connected tab and a focused display. Tests act through synthetic keys, clicks
 * and menu answers, then check both the widgets and the server's event log. A test takes
 * eventCount() as a mark before acting and searches from there, so that older lines cannot satisfy
 * a check. The server has to run before the tab is opened, because the profile takes its port.
 */
#include "CredentialBar.h"
#include "DetachedSessionWindow.h"
#include "ModalAnswerer.h"
#include "RdpDisplayWidget.h"
#include "RdpFullscreenBar.h"
#include "RdpFullscreenWindow.h"
#include "RdpSessionKind.h"
#include "RdpTestServer.h"
#include "RdpToolBar.h"
#include "SessionTab.h"
#include "SessionWindow.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Compares the whole visible text, so a button whose text changes with its state is found only
// under its current text. Returns null when nothing matches.
QToolButton *barButton(RdpFullscreenWindow *window, const QString &text)
{
    for (QToolButton *button : window->bar()->findChildren<QToolButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// An RDP tab of the main window in fullscreen and back, against the project's test server.
class TestRdpFullscreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fullscreenAndBack_data();
    void fullscreenAndBack();
    void barActsOnTheSession();
    void toolBarActsOnTheSession();
    void closingTheTabEndsFullscreen();
    void sessionEndingEndsFullscreen();
    void detachedWindowKeepsThePictureAndTheKeys();

private:
    bool openConnectedTab();
    QString waitForServer(const QString &pattern, qsizetype from);

    // Holds the certificate and key for the whole run; they are made once and reused by the server
    // of each test.
    QTemporaryDir m_material;
    QString m_certificate, m_key;
    // Declared before the window, so that on destruction the window goes first and the server is
    // still there while the client closes.
    std::unique_ptr<RdpTestServer> m_server;
    std::unique_ptr<SessionWindow> m_window;
    // This pointer and the next are borrowed from the widgets of m_window. openConnectedTab() sets
    // them anew for each test, and they must not be used once cleanup() has reset the window.
    SessionTab *m_tab = nullptr;
    RdpDisplayWidget *m_display = nullptr;
};

// The organization and application names come first because a default-constructed QSettings, as
// used in init() and cleanup(), takes its storage place from them.
void TestRdpFullscreen::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QVERIFY(m_material.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("server"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
}

void TestRdpFullscreen::init()
{
    // Starts from default settings, since a test may leave values behind:
    // toolBarActsOnTheSession() changes rdp/showToolBar, which would decide whether the next tab
    // shows its bar.
    QSettings().clear();
    // Drops what FreeRDP stored in its configuration folder, such as accepted server certificates,
    // so that one test's connection does not depend on an earlier one.
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
    m_server = std::make_unique<RdpTestServer>();
    // The security mode has to agree with rdpSecurityMode in openConnectedTab(). Two frames a
    // second keep the event log short while still giving the detached window test changing
    // pictures.
    QVERIFY2(m_server->start({QStringLiteral("--security"), QStringLiteral("tls"),
                              QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"),
                              m_key, QStringLiteral("--fps"), QStringLiteral("2")}),
             qPrintable(m_server->errorString()));
    QVERIFY(openConnectedTab());
}

void TestRdpFullscreen::cleanup()
{
    // The client goes before its server, so that closing the window is not seen as a lost
    // connection. The settings are cleared last, which also wipes values written while the window
    // closes.
    m_window.reset();
    m_server.reset();
    QSettings().clear();
}

// Opens the profile and walks it through the password prompt to a session ready for keys. Returns
// false at the first step that fails or times out, and init() then fails the test.
bool TestRdpFullscreen::openConnectedTab()
{
    m_window = std::make_unique<SessionWindow>();
    m_window->show();
    m_window->activateWindow();
    // Keyboard focus needs an active window; without this wait the hasFocus() check at the end
    // could time out.
    if (!QTest::qWaitForWindowActive(m_window.get()))
        return false;
    Profile profile;
    profile.name = QStringLiteral("desk");
    profile.protocol = QStringLiteral("RDP");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = m_server->port();
    profile.username = QStringLiteral("tester");
    profile.rdpSecurityMode = QStringLiteral("TLS");
    m_window->openSession(profile);
    m_tab = qobject_cast<SessionTab *>(m_window->tabWidget()->currentWidget());
    auto *bar = m_tab ? m_tab->findChild<CredentialBar *>() : nullptr;
    // The prompt comes up some time after openSession() returns, so the password is filled in once
    // the bar reports that it is waiting for one.
    if (!bar || !QTest::qWaitFor([bar] { return bar->isPromptPending(); }, 5000))
        return false;
    bar->passwordField()->setText(QStringLiteral("secret"));
    bar->connectButton()->click();
    if (!QTest::qWaitFor([this] { return m_tab->state() == SessionState::Connected; }, 20000))
        return false;
    m_display = m_tab->findChild<RdpDisplayWidget *>();
    // The Connected state is the client's view; the ACTIVATED line is the server's. Searching from
    // 0 is right here because the server was started for this test. The focus is awaited last, as
    // the tests send keys straight away.
    return m_display && !waitForServer(QStringLiteral("^ACTIVATED "), 0).isEmpty()
            && QTest::qWaitFor([this] { return m_display->hasFocus(); }, 5000);
}

// Waits up to ten seconds for an event at index from or later that matches, and returns the
// matched text. A timeout gives an empty string, which is why callers test isEmpty(); a pattern
// that can match nothing would look like a timeout.
QString TestRdpFullscreen::waitForServer(const QString &pattern, qsizetype from)
{
    const auto match = m_server->waitForEventFrom(from, QRegularExpression(pattern), 10000);
    return match ? match->captured(0) : QString();
}

// The rows use each way in and each way out at least once, not every pairing. The test compares
// the words literally: an enter value other than F11 means the menu, as does a leave value other
// than F11 or bar.
void TestRdpFullscreen::fullscreenAndBack_data()
{
    QTest::addColumn<QString>("enter");
    QTest::addColumn<QString>("leave");
    QTest::newRow("F11, release chord and F11") << "F11"
                                                << "F11";
    QTest::newRow("tab menu, then the bar") << "menu"
                                            << "bar";
    QTest::newRow("F11, then the tab menu") << "F11"
                                            << "menu";
}

// Notes the window geometry, the display's place in the tab layout and its size, goes through
// fullscreen, and compares all three afterwards.
void TestRdpFullscreen::fullscreenAndBack()
{
    QFETCH(QString, enter);
    QFETCH(QString, leave);

    const QRect windowGeometry = m_window->geometry();
    auto *layout = qobject_cast<QBoxLayout *>(m_tab->layout());
    QVERIFY(layout);
    // The index shows later that the display returned to its old place in the layout and was not
    // just appended at the end.
    const int index = layout->indexOf(m_display);
    QVERIFY(index >= 0);
    const QSize tabSize = m_display->size();
    // Chooses an entry of this tab's context menu. The answerer gets its entry before the menu is
    // opened, and the position is the middle of the tab's own rectangle, so the menu belongs to
    // m_tab whatever its index.
    const auto useMenu = [this](const QString &entry) {
        ModalAnswerer answerer;
        answerer.answerMenu(entry);
        m_window->showTabContextMenu(m_window->tabWidget()
                                             ->tabBar()
                                             ->tabRect(m_window->tabWidget()->indexOf(m_tab))
                                             .center());
        return answerer.waitUntilAnswered();
    };

    // Taken before entering, because the resize request may reach the server while the fullscreen
    // window is still being set up.
    qsizetype from = m_server->eventCount();
    if (enter == QLatin1String("F11"))
        QTest::keyClick(m_display, Qt::Key_F11);
    else
        QVERIFY(useMenu(QStringLiteral("F&ullscreen")));
    // A QPointer turns null when the window is destroyed, which lets the end of the test tell a
    // deleted window from a hidden one.
    QPointer<RdpFullscreenWindow> fullscreen = RdpFullscreenWindow::holding(m_display);
    QVERIFY(fullscreen);
    QVERIFY(fullscreen->isFullScreen());
    QCOMPARE(fullscreen->screen(), m_window->screen());
    QVERIFY(QTest::qWaitForWindowActive(fullscreen));
    QTRY_COMPARE(m_display->size(), m_window->screen()->size());
    // The display now sits in another window, yet looking it up by its tab still has to find it.
    QVERIFY(RdpSessionKind::displayOf(m_tab) == m_display);
    // The remote desktop takes the screen's size.
    const QSize screen = m_window->screen()->size();
    QVERIFY(!waitForServer(QStringLiteral("^RESIZING width=%1 height=%2$")
                                   .arg(screen.width())
                                   .arg(screen.height()),
                           from)
                     .isEmpty());
    // The grab is on by default in fullscreen: Alt+Tab goes to the remote side.
    QTRY_VERIFY(m_display->isKeyboardGrabbed());
    from = m_server->eventCount();
    QTest::keyClick(m_display, Qt::Key_Tab, Qt::AltModifier);
    // The release follows the press, so waiting for it means the whole Tab stroke went to the
    // remote side.
    QVERIFY(!waitForServer(QStringLiteral("^KEY code=0x0f flags=0x8000 release$"), from).isEmpty());

    // This mark serves both the F11 check below and the resize back to the tab's size at the end,
    // so it is taken before any of the ways out.
    from = m_server->eventCount();
    if (leave == QLatin1String("F11")) {
        // F11 itself goes to the remote side until the chord lets the keyboard go.
        QTest::keyClick(m_display, Qt::Key_F11);
        QVERIFY(!waitForServer(QStringLiteral("^KEY code=0x57 flags=0x8000 release$"), from)
                         .isEmpty());
        // The F11 that went to the server must not have ended fullscreen as well.
        QVERIFY(RdpFullscreenWindow::holding(m_display));
        // The chord frees the keyboard at once, hence no waiting check. The next F11 is then
        // handled locally and leaves fullscreen.
        QTest::keyClick(m_display, Qt::Key_Alt, Qt::ControlModifier);
        QVERIFY(!m_display->isKeyboardGrabbed());
        QTest::keyClick(m_display, Qt::Key_F11);
    } else if (leave == QLatin1String("bar")) {
        QToolButton *button = barButton(fullscreen, QStringLiteral("Leave Fullscreen"));
        QVERIFY(button);
        button->click();
    } else {
        QVERIFY(useMenu(QStringLiteral("F&ullscreen")));
    }

    QVERIFY(!RdpFullscreenWindow::holding(m_display));
    QCOMPARE(m_display->parentWidget(), m_tab);
    QCOMPARE(layout->indexOf(m_display), index);
    // The display is released at once, but the window itself may be deleted later from the event
    // loop, so this check waits.
    QTRY_VERIFY(fullscreen.isNull());
    QVERIFY(!m_window->isFullScreen());
    QCOMPARE(m_window->geometry(), windowGeometry);
    QTRY_COMPARE(m_display->size(), tabSize);
    // Looks at the setting, not at the grab of the moment: back in the tab the grab that
    // fullscreen turned on has to be off again.
    QVERIFY(!m_display->isKeyboardGrabEnabled());
    QVERIFY(!waitForServer(QStringLiteral("^RESIZING width=%1 height=%2$")
                                   .arg(tabSize.width())
                                   .arg(tabSize.height()),
                           from)
                     .isEmpty());
}

// Goes through the bar's buttons in one session. Disconnect comes last because it ends both
// fullscreen and the connection.
void TestRdpFullscreen::barActsOnTheSession()
{
    QTest::keyClick(m_display, Qt::Key_F11);
    RdpFullscreenWindow *fullscreen = RdpFullscreenWindow::holding(m_display);
    QVERIFY(fullscreen);
    QVERIFY(QTest::qWaitForWindowActive(fullscreen));

    // The pointer at the top edge brings the bar down.
    QVERIFY(!fullscreen->bar()->isVisible());
    // The display fills the screen, so y = 0 is the top edge; the x value is just a point along
    // it.
    QTest::mouseMove(m_display, QPoint(200, 0));
    QTRY_VERIFY(fullscreen->bar()->isVisible());
    // The bar leaves the grab badge in sight.
    auto *badge = m_display->findChild<QWidget *>(QStringLiteral("keyboardGrabBadge"));
    QVERIFY(badge && badge->isVisible());
    // The badge is a child of the display, so its corner is mapped into the fullscreen window
    // before its rectangle is compared with the bar's.
    const QRect badgeArea(badge->mapTo(fullscreen, QPoint(0, 0)), badge->size());
    QVERIFY2(!badgeArea.intersects(fullscreen->bar()->geometry()),
             qPrintable(QStringLiteral("badge %1,%2 %3x%4 under bar height %5")
                                .arg(badgeArea.x())
                                .arg(badgeArea.y())
                                .arg(badgeArea.width())
                                .arg(badgeArea.height())
                                .arg(fullscreen->bar()->height())));

    qsizetype from = m_server->eventCount();
    barButton(fullscreen, QStringLiteral("Send Ctrl+Alt+Del"))->click();
    QVERIFY(!waitForServer(QStringLiteral("^KEY code=0x53 flags=0x0100 press$"), from).isEmpty());

    // The pointer is kept across the click because the button's text changes with the grab; a
    // second search for the old text would find nothing.
    QToolButton *grab
            = barButton(fullscreen, QStringLiteral("Keyboard Grabbed (Ctrl+Alt releases)"));
    QVERIFY(grab);
    grab->click();
    QVERIFY(!m_display->isKeyboardGrabbed());
    QCOMPARE(grab->text(), QStringLiteral("Keyboard Free"));

    // Fullscreen ends within the click, while the session state and the server's DISCONNECTED line
    // follow later and are waited for.
    barButton(fullscreen, QStringLiteral("Disconnect"))->click();
    QVERIFY(!RdpFullscreenWindow::holding(m_display));
    QTRY_COMPARE(m_tab->state(), SessionState::Disconnected);
    QVERIFY(!waitForServer(QStringLiteral("^DISCONNECTED$"), from).isEmpty());
}

// The tab's own bar above the desktop: in sight, acting on the session, hidden on request.
void TestRdpFullscreen::toolBarActsOnTheSession()
{
    auto *toolBar = m_tab->findChild<RdpToolBar *>();
    QVERIFY(toolBar && toolBar->isVisible());
    QVERIFY(toolBar->geometry().bottom() < m_display->geometry().top());
    // Looks a button up by its exact text, as barButton() does for the fullscreen bar. The cast
    // null keeps both return statements at one type, which the lambda's deduced return type
    // requires.
    const auto button = [toolBar](const QString &text) {
        for (QToolButton *candidate : toolBar->findChildren<QToolButton *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return static_cast<QToolButton *>(nullptr);
    };
    const qsizetype from = m_server->eventCount();
    button(QStringLiteral("Send Ctrl+Alt+Del"))->click();
    QVERIFY(!waitForServer(QStringLiteral("^KEY code=0x53 flags=0x0100 press$"), from).isEmpty());
    // A click on the bar must leave the focus on the desktop, or the next keys typed would miss
    // the session.
    QVERIFY(m_display->hasFocus());

    button(QStringLiteral("Fullscreen"))->click();
    RdpFullscreenWindow *fullscreen = RdpFullscreenWindow::holding(m_display);
    QVERIFY(fullscreen);
    // The display is already in a fullscreen window, so the toggle takes it out.
    RdpFullscreenWindow::toggle(m_display, {});
    QTRY_VERIFY(!RdpFullscreenWindow::holding(m_display));

    button(QStringLiteral("Hide Toolbar"))->click();
    QVERIFY(toolBar->isHidden());
    QCOMPARE(QSettings().value(QStringLiteral("rdp/showToolBar")).toBool(), false);
    // Works without reference to this bar: an existing, hidden bar has to come back by itself.
    RdpToolBar::setShownEverywhere(true);
    QVERIFY(toolBar->isVisible());

    button(QStringLiteral("Disconnect"))->click();
    QTRY_COMPARE(m_tab->state(), SessionState::Disconnected);
}

void TestRdpFullscreen::closingTheTabEndsFullscreen()
{
    QTest::keyClick(m_display, Qt::Key_F11);
    QPointer<RdpFullscreenWindow> fullscreen = RdpFullscreenWindow::holding(m_display);
    QVERIFY(fullscreen);
    ModalAnswerer answerer;
    // The answer is arranged before the call that raises the question, as nobody is there to click
    // the box.
    answerer.answerMessageBox(QMessageBox::Yes);
    m_window->closeSessionTab(m_window->tabWidget()->indexOf(m_tab));
    QVERIFY(answerer.waitUntilAnswered());
    QTRY_VERIFY(fullscreen.isNull());
    QCOMPARE(m_window->tabWidget()->count(), 1);
}

void TestRdpFullscreen::sessionEndingEndsFullscreen()
{
    QTest::keyClick(m_display, Qt::Key_F11);
    QPointer<RdpFullscreenWindow> fullscreen = RdpFullscreenWindow::holding(m_display);
    QVERIFY(fullscreen);
    // Here the connection goes and the tab stays, unlike in closingTheTabEndsFullscreen(), so the
    // display has to be back in the tab and visible.
    QVERIFY(m_server->command(QStringLiteral("drop")));
    // Accepts any state but Connected, since the test is about fullscreen and not about how a
    // dropped session is classed.
    QTRY_VERIFY(m_tab->state() != SessionState::Connected);
    QTRY_VERIFY(fullscreen.isNull());
    QCOMPARE(m_display->parentWidget(), m_tab);
    QVERIFY(m_display->isVisible());
}

// Moved to a window of its own, the session goes on: no new connection, frames still painted,
// keys still sent, and F11 works there as in the main window.
void TestRdpFullscreen::detachedWindowKeepsThePictureAndTheKeys()
{
    // Marks the log before the move, so that the last check covers the whole stay in the other
    // window and the way back.
    const qsizetype start = m_server->eventCount();
    m_window->moveToNewWindow(m_tab);
    QPointer<DetachedSessionWindow> detached = m_window->detachedWindows().value(0);
    QVERIFY(detached);
    QCOMPARE(m_display->window(), detached.data());
    QVERIFY(QTest::qWaitForWindowExposed(detached));
    const QImage before = m_display->grab().toImage();
    // Searching from the current count demands a frame sent after the move. The image comparison
    // then shows that such frames are also painted, not merely received.
    QVERIFY(!waitForServer(QStringLiteral("^FRAME "), m_server->eventCount()).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_display->grab().toImage() != before, 10000);

    m_display->setFocus();
    qsizetype from = m_server->eventCount();
    QTest::keyClick(m_display, Qt::Key_A);
    QVERIFY(!waitForServer(QStringLiteral("^KEY code=0x1e flags=0x8000 release$"), from).isEmpty());

    QTest::keyClick(m_display, Qt::Key_F11);
    QPointer<RdpFullscreenWindow> fullscreen = RdpFullscreenWindow::holding(m_display);
    QVERIFY(fullscreen);
    // The chord is sent once the grab is in place, since it is meant to release it; F11 would
    // otherwise go to the remote side.
    QTRY_VERIFY(m_display->isKeyboardGrabbed());
    QTest::keyClick(m_display, Qt::Key_Alt, Qt::ControlModifier);
    QTest::keyClick(m_display, Qt::Key_F11);
    QVERIFY(!RdpFullscreenWindow::holding(m_display));
    // Leaving fullscreen has to lead back to the window the display came from, here the detached
    // one and not the main window.
    QCOMPARE(m_display->window(), detached.data());

    m_window->moveToMainWindow(m_tab);
    // The window is expected to be destroyed once its session has moved out.
    QTRY_VERIFY(!detached);
    QCOMPARE(m_display->window(), m_window.get());
    QCOMPARE(m_tab->state(), SessionState::Connected);
    QVERIFY(!waitForServer(QStringLiteral("^FRAME "), m_server->eventCount()).isEmpty());
    const QStringList events = m_server->events().mid(start);
    QVERIFY2(!events.contains(QStringLiteral("ACCEPTED")), qPrintable(events.join('\n')));
}

QTEST_MAIN(TestRdpFullscreen)
#include "tst_rdpfullscreen.moc"
