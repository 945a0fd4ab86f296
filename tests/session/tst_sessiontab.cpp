/*
 * Drives whole session tabs and checks what comes out of them: state, title, event lines, surface
 * and the requests that reach the backend. Many tests pass in a factory for a recording backend.
 * The tab connects by itself once the event loop runs, its requests cross to the backend's worker
 * thread, and the signals emitted there cross back to the GUI thread. That is why results are
 * waited for with the QTRY macros, and why a check that nothing happened first lets the event loop
 * run. The SSH tests look at the terminal surface instead, two of them with a script in the place
 * of ssh.
 */
#include "KodoTerm.h"
#include "ModalAnswerer.h"
#include "RdpDisplayWidget.h"
#include "SessionTabTestUtil.h"
#include "TerminalStyle.h"
#include "TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

class TestSessionTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void vncTabEndToEnd();
    void vncDisconnectAndReconnect();
    void vncInputIsRefused();
    void backendRunsOnWorkerThreadWithStates();
    void connectionErrorTexts_data();
    void connectionErrorTexts();
    void outputAndInputOfTextView();
    void clearTextView();
    void hostKeyQuestion_data();
    void hostKeyQuestion();
    void framesAndRemoteSizeReachDisplay();
    void cursorSignalsReachDisplay();
    void displayInputReachesBackend();
    void clipboardBothWaysWithoutEcho();
    void clipboardIgnoredUnlessConnected();
    void textViewTheme();
    void textViewFontSizes();
    void preferencesApplied();
    void eventsPanelDelegation();
    void sshTabTerminalSurface();
    void sshReconnectOutwaitsSlowExit();
    void sshDisconnectCallsOffReconnect_data();
    void sshDisconnectCallsOffReconnect();
};

// One refusal shows this text three times in the event log: as a plain line, as the connection
// state and as the error.
static const QString vncMessage = QStringLiteral("Protocol 'VNC' is not implemented yet.");

void TestSessionTab::initTestCase()
{
    // Qt derives the default place for settings from these two names, so they are set before the
    // first tab exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestSessionTab::vncTabEndToEnd()
{
    SessionTab tab(testProfile(QStringLiteral("VNC")), SessionPreferences());
    QSignalSpy states(&tab, &SessionTab::tabStateChanged);
    QSignalSpy titles(&tab, &SessionTab::tabTitleChanged);

    // The connection attempt waits for the event loop, so everything up to the first QTRY check
    // sees the tab as its constructor left it. A call in between that processes events would spoil
    // these checks.
    QCOMPARE(eventMessages(tab),
             QStringList({QStringLiteral("Connection state: Ready to connect.")}));
    QCOMPARE(tab.state(), SessionState::Disconnected);
    QCOMPARE(tab.tabTitle(), QStringLiteral("lab (Disconnected)"));
    QVERIFY(tab.hasTerminalSurface());
    auto *view = tab.findChild<TerminalView *>();
    QVERIFY(view);
    QVERIFY(!tab.findChild<RdpDisplayWidget *>());
    QVERIFY(view->isReadOnly());
    QVERIFY(!view->isEnabled());
    QCOMPARE(view->placeholderText(),
             QStringLiteral(
                     "Embedded VNC session output appears here when the backend is available."));

    // Connecting starts by itself once control returns to the event loop.
    QTRY_COMPARE(tab.state(), SessionState::Failed);
    QCOMPARE(eventMessages(tab),
             QStringList({QStringLiteral("Connection state: Ready to connect."), vncMessage,
                          QStringLiteral("Connection state: ") + vncMessage,
                          QStringLiteral("Error: ") + vncMessage}));
    QCOMPARE(tab.lastError(), vncMessage);
    QCOMPARE(tab.tabTitle(), QStringLiteral("lab (Failed)"));
    // A single change: the tab goes from Disconnected straight to Failed, with no Connecting in
    // between.
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.at(0).at(0).value<SessionState>(), SessionState::Failed);
    QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("lab (Failed)"));
    QVERIFY(!view->isEnabled());
}

void TestSessionTab::vncDisconnectAndReconnect()
{
    SessionTab tab(testProfile(QStringLiteral("VNC")), SessionPreferences());
    QTRY_COMPARE(tab.state(), SessionState::Failed);

    // A failed tab still takes a disconnect request, which moves it from Failed to Disconnected
    // and adds a line of its own.
    tab.disconnectSession();
    QTRY_COMPARE(tab.state(), SessionState::Disconnected);
    QCOMPARE(eventMessages(tab).constLast(),
             QStringLiteral("Connection state: No active connection for this protocol."));

    // Nothing to do when already disconnected: no request, no line.
    const int lines = eventMessages(tab).size();
    QSignalSpy disconnects(&tab, &SessionTab::requestDisconnect);
    tab.disconnectSession();
    // Gives a request that was queued by mistake the time to show up. Without the wait the next
    // checks would pass too early to mean anything.
    QTest::qWait(50);
    QCOMPARE(disconnects.size(), 0);
    QCOMPARE(eventMessages(tab).size(), lines);

    tab.reconnectSession();
    QTRY_COMPARE(tab.state(), SessionState::Failed);
    // Just the lines added since the count was taken. A reconnect adds the three lines of the
    // refusal and does not repeat the ready line.
    QCOMPARE(eventMessages(tab).mid(lines),
             QStringList({vncMessage, QStringLiteral("Connection state: ") + vncMessage,
                          QStringLiteral("Error: ") + vncMessage}));

    // A failed tab may be connected again from the menu.
    tab.connectSession();
    // Three lines came from the reconnect and three more come from this attempt, which makes six.
    QTRY_COMPARE(eventMessages(tab).size(), lines + 6);
}

void TestSessionTab::vncInputIsRefused()
{
    SessionTab tab(testProfile(QStringLiteral("VNC")), SessionPreferences());
    QTRY_COMPARE(tab.state(), SessionState::Failed);
    auto *view = tab.findChild<TerminalView *>();
    // The view of a failed tab is disabled, and a disabled widget takes no key presses. Enabling
    // it by hand lets the key get as far as the backend.
    view->setEnabled(true);
    QTest::keyClick(view, Qt::Key_X);
    QTRY_COMPARE(eventMessages(tab).constLast(),
                 QStringLiteral("Input ignored: protocol backend is not interactive."));
    QCOMPARE(tab.state(), SessionState::Failed);
}

void TestSessionTab::backendRunsOnWorkerThreadWithStates()
{
    RecordingFactory made;
    // A protocol that the program does not know still gets a text view, with the general
    // placeholder checked below.
    Profile profile = testProfile(QStringLiteral("Telnet"));
    // Set so that the policy can be recognised at the end of the recorded connect entry.
    profile.knownHostsPolicy = QStringLiteral("Strict");
    SessionTab tab(profile, SessionPreferences(), made.factory());
    QSignalSpy states(&tab, &SessionTab::tabStateChanged);
    auto *view = tab.findChild<TerminalView *>();
    QCOMPARE(view->placeholderText(), QStringLiteral("Session output appears here."));

    QTRY_COMPARE(tab.state(), SessionState::Connected);
    // The spy was attached after the constructor had run, yet it sees Connecting as well as
    // Connected, because connecting starts from the event loop.
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(0).at(0).value<SessionState>(), SessionState::Connecting);
    QVERIFY(view->isEnabled());
    QCOMPARE(tab.tabTitle(), QStringLiteral("lab (Connected)"));
    QTRY_VERIFY(made.backend->calls().contains(QStringLiteral("connect ||Strict")));
    QCOMPARE(eventMessages(tab).mid(1),
             QStringList({QStringLiteral("Connection state: Connecting to test."),
                          QStringLiteral("Connection state: Test connected.")}));

    // connectSession() while connected does nothing; reconnect always asks the backend.
    tab.connectSession();
    tab.reconnectSession();
    QTRY_COMPARE(eventMessages(tab).constLast(),
                 QStringLiteral("Connection state: Test reconnected."));
    tab.disconnectSession();
    QTRY_COMPARE(tab.state(), SessionState::Disconnected);
    QVERIFY(!view->isEnabled());

    const QStringList calls = made.backend->calls();
    // The filter looks for the text anywhere in an entry. The blank at its end leaves out
    // "disconnect", while "reconnect " still matches, so one of each gives 2.
    QCOMPARE(calls.filter(QStringLiteral("connect ")).size(), 2); // connect and reconnect
    QVERIFY(calls.contains(QStringLiteral("reconnect ")));
    QVERIFY(calls.contains(QStringLiteral("disconnect")));
    // No entry may carry the mark of a call made on the GUI thread. If one does, the whole list is
    // printed.
    QVERIFY2(calls.filter(QStringLiteral("ON GUI THREAD")).isEmpty(), qPrintable(calls.join('\n')));
}

void TestSessionTab::connectionErrorTexts_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("lastError");

    // The event line shows the raw text trimmed, while lastError() keeps it with its blanks.
    QTest::newRow("display and raw")
            << QStringLiteral("Could not reach the server.")
            << QStringLiteral("  freerdp_connect (0x0002000D) ")
            << QStringList({QStringLiteral("Error: Could not reach the server."),
                            QStringLiteral("Raw Error: freerdp_connect (0x0002000D)")})
            << QStringLiteral("  freerdp_connect (0x0002000D) ");
    // Raw text that differs from the shown text just in its outer blanks adds no second line, but
    // lastError() still returns it untrimmed.
    QTest::newRow("raw equals display once trimmed")
            << QStringLiteral("Timed out.") << QStringLiteral(" Timed out. ")
            << QStringList({QStringLiteral("Error: Timed out.")}) << QStringLiteral(" Timed out. ");
    // With no raw text at all, lastError() falls back to the shown text.
    QTest::newRow("no raw text") << QStringLiteral("Timed out.") << QString()
                                 << QStringList({QStringLiteral("Error: Timed out.")})
                                 << QStringLiteral("Timed out.");
    // Blanks are not the same as no text: the raw line is left out of the log, but lastError()
    // returns the three blanks and not the shown text.
    QTest::newRow("blank raw text")
            << QStringLiteral("Timed out.") << QStringLiteral("   ")
            << QStringList({QStringLiteral("Error: Timed out.")}) << QStringLiteral("   ");
}

void TestSessionTab::connectionErrorTexts()
{
    QFETCH(QString, display);
    QFETCH(QString, raw);
    QFETCH(QStringList, lines);
    QFETCH(QString, lastError);

    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("RDP")), SessionPreferences(), made.factory());
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    // The lines written while connecting are counted first, so that the comparison covers just
    // what the error adds.
    const int before = eventMessages(tab).size();
    // Emitted on the worker thread, as a real backend would do it. The texts are captured by value
    // because the lambda runs on another thread.
    made.backend->runOnWorker(
            [display, raw](RecordingBackend *b) { Q_EMIT b->connectionError(display, raw); });
    QTRY_COMPARE(eventMessages(tab).size(), before + lines.size());
    QCOMPARE(eventMessages(tab).mid(before), lines);
    QCOMPARE(tab.lastError(), lastError);
    // Only the backend decides the state.
    QCOMPARE(tab.state(), SessionState::Connected);
}

void TestSessionTab::outputAndInputOfTextView()
{
    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("VNC")), SessionPreferences(), made.factory());
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    auto *view = tab.findChild<TerminalView *>();

    // Three cases in one go: empty output adds nothing, CR LF makes a single line break, and the
    // colour sequences around "second" are left out of the text.
    made.backend->runOnWorker([](RecordingBackend *b) {
        Q_EMIT b->outputReceived(QString());
        Q_EMIT b->outputReceived(QStringLiteral("first line\r\n"));
        Q_EMIT b->outputReceived(QStringLiteral("\x1b[31msecond\x1b[0m"));
    });
    QTRY_COMPARE(view->toPlainText(), QStringLiteral("first line\nsecond"));

    QTest::keyClicks(view, QStringLiteral("ls"));
    QTest::keyClick(view, Qt::Key_Return);
    // Each key press reaches the backend as an entry of its own, and Return arrives as a line
    // feed.
    QTRY_COMPARE(made.backend->calls().filter(QStringLiteral("input ")),
                 QStringList({QStringLiteral("input l"), QStringLiteral("input s"),
                              QStringLiteral("input \n")}));

    // The grid size of the view goes to the backend as the terminal size.
    QTRY_VERIFY(!made.backend->calls().filter(QStringLiteral("size ")).isEmpty());
}

void TestSessionTab::clearTextView()
{
    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("VNC")), SessionPreferences(), made.factory());
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    auto *view = tab.findChild<TerminalView *>();
    // Put straight into the view without the backend, so the text is there at once and needs no
    // waiting.
    view->appendOutput(QStringLiteral("old output"));

    tab.clearTerminal();
    // The view is emptied during the call itself, so this is checked without waiting. The form
    // feed that also goes to the backend is the Ctrl+L character, on which shells redraw their
    // screen.
    QVERIFY(view->toPlainText().isEmpty());
    QTRY_COMPARE(made.backend->calls().filter(QStringLiteral("input ")),
                 QStringList({QStringLiteral("input \f")}));

    tab.disconnectSession();
    QTRY_COMPARE(tab.state(), SessionState::Disconnected);
    view->appendOutput(QStringLiteral("more"));
    // Once disconnected, clearing still empties the view but sends nothing. After the wait the
    // single form feed from before must be all there is.
    tab.clearTerminal();
    QVERIFY(view->toPlainText().isEmpty());
    QTest::qWait(50);
    QCOMPARE(made.backend->calls().filter(QStringLiteral("input ")).size(), 1);
}

void TestSessionTab::hostKeyQuestion_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("answer");

    QTest::newRow("yes") << QStringLiteral("Host key SHA256:abc") << int(QMessageBox::Yes)
                         << QStringLiteral("Host key SHA256:abc\n\nTrust and continue?")
                         << QStringLiteral("hostkey 1");
    QTest::newRow("no") << QStringLiteral("Host key SHA256:abc") << int(QMessageBox::No)
                        << QStringLiteral("Host key SHA256:abc\n\nTrust and continue?")
                        << QStringLiteral("hostkey 0");
    // An empty prompt also brings up the general question in place of the backend's text.
    QTest::newRow("closed counts as no")
            << QString() << int(QMessageBox::Cancel)
            << QStringLiteral("Unknown SSH host key. Do you trust this host?")
            << QStringLiteral("hostkey 0");
}

void TestSessionTab::hostKeyQuestion()
{
    QFETCH(QString, prompt);
    QFETCH(int, button);
    QFETCH(QString, text);
    QFETCH(QString, answer);

    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("VNC")), SessionPreferences(), made.factory());
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    ModalAnswerer answerer;
    // Set up before the backend asks, so that the answer is ready when the box opens.
    answerer.answerMessageBox(QMessageBox::StandardButton(button));
    made.backend->runOnWorker(
            [prompt](RecordingBackend *b) { Q_EMIT b->hostKeyConfirmationRequested(prompt); });
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList({QStringLiteral("SSH Host Key Confirmation")}));
    QCOMPARE(answerer.texts(), QStringList({text}));
    // The answer crosses back to the worker thread, so it is waited for. Comparing the whole list
    // also shows that it was given once.
    QTRY_COMPARE(made.backend->calls().filter(QStringLiteral("hostkey")), QStringList({answer}));
}

void TestSessionTab::framesAndRemoteSizeReachDisplay()
{
    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("RDP")), SessionPreferences(), made.factory());
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    auto *display = tab.findChild<RdpDisplayWidget *>();
    QVERIFY(display);
    QVERIFY(!tab.hasTerminalSurface());
    QVERIFY(display->isEnabled());

    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::red);
    // The null image goes first. Signals from one thread arrive in order, so once the real frame
    // is there the null one has been dealt with too.
    made.backend->runOnWorker([frame](RecordingBackend *b) {
        Q_EMIT b->frameUpdated(QImage());
        Q_EMIT b->frameUpdated(frame);
    });
    QTRY_COMPARE(display->frame().size(), QSize(64, 48));
    // The frame alone sets the remote size; no size signal has been sent yet.
    QCOMPARE(display->remoteSize(), QSize(64, 48));
    QCOMPARE(display->frame().pixelColor(0, 0), QColor(Qt::red));

    // A width of 0 is no usable size and 64 by 48 is the size already in use, so neither may drop
    // the frame. The marker is sent last: when it appears in the event log, both sizes have been
    // handled and the frame can be checked.
    made.backend->runOnWorker([](RecordingBackend *b) {
        Q_EMIT b->remoteDesktopSizeChanged(0, 600);
        Q_EMIT b->remoteDesktopSizeChanged(64, 48);
        Q_EMIT b->eventLogged(QStringLiteral("marker"));
    });
    QTRY_COMPARE(eventMessages(tab).constLast(), QStringLiteral("marker"));
    QVERIFY(!display->frame().isNull());

    made.backend->runOnWorker(
            [](RecordingBackend *b) { Q_EMIT b->remoteDesktopSizeChanged(800, 600); });
    QTRY_COMPARE(display->remoteSize(), QSize(800, 600));
    // A size that really differs throws away the old frame, and the display stays empty until a
    // new one comes.
    QVERIFY(display->frame().isNull());
}

void TestSessionTab::cursorSignalsReachDisplay()
{
    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("RDP")), SessionPreferences(), made.factory());
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    auto *display = tab.findChild<RdpDisplayWidget *>();

    QImage cursor(16, 16, QImage::Format_ARGB32);
    cursor.fill(Qt::white);
    made.backend->runOnWorker(
            [cursor](RecordingBackend *b) { Q_EMIT b->cursorImageChanged(cursor, QPoint(3, 4)); });
    // Each mode is waited for before the next signal goes out. If the signals were sent together,
    // the polling check could miss a mode that lasted for a moment.
    QTRY_COMPARE(display->cursorMode(), RdpDisplayWidget::CursorMode::Image);
    made.backend->runOnWorker([](RecordingBackend *b) { Q_EMIT b->cursorHidden(); });
    QTRY_COMPARE(display->cursorMode(), RdpDisplayWidget::CursorMode::Hidden);
    QCOMPARE(display->cursor().shape(), Qt::BlankCursor);
    made.backend->runOnWorker([](RecordingBackend *b) { Q_EMIT b->cursorReset(); });
    QTRY_COMPARE(display->cursorMode(), RdpDisplayWidget::CursorMode::Default);
}

void TestSessionTab::displayInputReachesBackend()
{
    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("RDP")), SessionPreferences(), made.factory());
    tab.resize(800, 600);
    tab.show();
    // The expected viewport size is read from the display itself, so the window must be laid out
    // and on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    auto *display = tab.findChild<RdpDisplayWidget *>();

    // The viewport report after the resize settles carries device pixels and the scale.
    QTRY_VERIFY(!made.backend->calls().filter(QStringLiteral("scale 1")).isEmpty());
    // At a scale of 1, device pixels and widget units are the same, so the widget's own width and
    // height can be expected here.
    QVERIFY(made.backend->calls().contains(
            QStringLiteral("size %1 %2").arg(display->width()).arg(display->height())));

    QTest::keyClick(display, Qt::Key_A);
    const QPoint corner(2, 2);
    QTest::mouseClick(display, Qt::LeftButton, Qt::NoModifier, corner);
    QTest::mouseMove(display, display->rect().center());
    // Emitted directly in place of a real wheel event, so that the four numbers are known exactly.
    Q_EMIT display->mouseWheelInput(5, 6, 0, 120);

    const QString key = QString::number(Qt::Key_A);
    // The wheel input went out last, so its entry is the sign that the key and mouse entries are
    // in as well, and one copy of the list serves all checks below.
    QTRY_VERIFY(!made.backend->calls().filter(QStringLiteral("wheel 5 6 0 120")).isEmpty());
    const QStringList calls = made.backend->calls();
    // Qt::Key_A is 65, so the press must read "key 65", some number, then "a 1 0". The release
    // checked next differs in the 1, which becomes 0. The number in the middle is left open.
    QCOMPARE(
            calls.filter(QRegularExpression(QStringLiteral("^key %1 \\d+ a 1 0$").arg(key))).size(),
            1);
    QCOMPARE(
            calls.filter(QRegularExpression(QStringLiteral("^key %1 \\d+ a 0 0$").arg(key))).size(),
            1);
    // The click was made in widget coordinates, but the backend receives remote ones, so the
    // expected entry goes through the display's own mapping. The left button has the value 1,
    // followed by 1 for the press and 0 for the release.
    const QPoint remote = display->mapToRemote(corner);
    const QString at = QStringLiteral("button %1 %2 1 ").arg(remote.x()).arg(remote.y());
    QCOMPARE(calls.filter(QStringLiteral("button ")), QStringList({at + '1', at + '0'}));
    QVERIFY(!calls.filter(QStringLiteral("move ")).isEmpty());
}

void TestSessionTab::clipboardBothWaysWithoutEcho()
{
    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("RDP")), SessionPreferences(), made.factory());
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    // The system clipboard is shared by every tab in the process and by the tests that follow, so
    // each test sets the text it needs itself.
    QClipboard *clipboard = QGuiApplication::clipboard();

    clipboard->setText(QStringLiteral("copied here"));
    QTRY_COMPARE(made.backend->calls().filter(QStringLiteral("clipboard ")),
                 QStringList({QStringLiteral("clipboard copied here")}));

    // The same text coming back from the remote side changes nothing and is not sent again.
    made.backend->runOnWorker([](RecordingBackend *b) {
        Q_EMIT b->remoteClipboardTextChanged(QStringLiteral("copied here"));
    });
    // Remote text lands on the local clipboard, and that change is not echoed back.
    made.backend->runOnWorker([](RecordingBackend *b) {
        Q_EMIT b->remoteClipboardTextChanged(QStringLiteral("copied there"));
    });
    QTRY_COMPARE(clipboard->text(), QStringLiteral("copied there"));
    // Leaves time for an echo to be recorded. The count of 1 then covers both remote texts, the
    // repeated one and the new one.
    QTest::qWait(50);
    QCOMPARE(made.backend->calls().filter(QStringLiteral("clipboard ")).size(), 1);

    // This text is already on the clipboard and came from the remote side, so it is not sent. Just
    // the second copy raises the count from 1 to 2.
    clipboard->setText(QStringLiteral("copied there"));
    clipboard->setText(QStringLiteral("second copy"));
    QTRY_COMPARE(made.backend->calls().filter(QStringLiteral("clipboard ")).size(), 2);
    QCOMPARE(made.backend->calls().filter(QStringLiteral("clipboard ")).constLast(),
             QStringLiteral("clipboard second copy"));
}

void TestSessionTab::clipboardIgnoredUnlessConnected()
{
    RecordingFactory vncMade;
    // Two tabs, each failing one condition: the first is connected but shows a text view, the
    // second has a display but is disconnected below. Neither may pick up the clipboard.
    SessionTab vnc(testProfile(QStringLiteral("VNC")), SessionPreferences(), vncMade.factory());
    RecordingFactory rdpMade;
    SessionTab rdp(testProfile(QStringLiteral("RDP")), SessionPreferences(), rdpMade.factory());
    QTRY_COMPARE(vnc.state(), SessionState::Connected);
    QTRY_COMPARE(rdp.state(), SessionState::Connected);
    rdp.disconnectSession();
    QTRY_COMPARE(rdp.state(), SessionState::Disconnected);

    QGuiApplication::clipboard()->setText(QStringLiteral("not for anyone"));
    QTest::qWait(50);
    QVERIFY(vncMade.backend->calls().filter(QStringLiteral("clipboard")).isEmpty());
    QVERIFY(rdpMade.backend->calls().filter(QStringLiteral("clipboard")).isEmpty());
}

void TestSessionTab::textViewTheme()
{
    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("VNC")), SessionPreferences(), made.factory());
    auto *view = tab.findChild<TerminalView *>();
    QSignalSpy themes(&tab, &SessionTab::terminalThemeChanged);
    QCOMPARE(tab.terminalTheme(), QStringLiteral("Dark"));
    QCOMPARE(view->themeName(), QStringLiteral("Dark"));
    const int lines = eventMessages(tab).size();

    // The current theme in other letter case and a name made of blanks both change nothing, so
    // there is neither a signal nor an event line.
    tab.setTerminalTheme(QStringLiteral("dark"));
    tab.setTerminalTheme(QStringLiteral("   "));
    QCOMPARE(themes.size(), 0);
    QCOMPARE(eventMessages(tab).size(), lines);

    // Blanks around the name are cut off before it is stored, reported and logged.
    tab.setTerminalTheme(QStringLiteral(" Solarized Dark "));
    QCOMPARE(tab.terminalTheme(), QStringLiteral("Solarized Dark"));
    QCOMPARE(view->themeName(), QStringLiteral("Solarized Dark"));
    QCOMPARE(themes.size(), 1);
    QCOMPARE(themes.at(0).at(0).toString(), QStringLiteral("Solarized Dark"));
    QCOMPARE(eventMessages(tab).constLast(),
             QStringLiteral("Terminal theme set to Solarized Dark."));

    // A display has nothing to theme: the operation is refused without a trace.
    RecordingFactory rdpMade;
    SessionTab rdp(testProfile(QStringLiteral("RDP")), SessionPreferences(), rdpMade.factory());
    QSignalSpy rdpThemes(&rdp, &SessionTab::terminalThemeChanged);
    rdp.setTerminalTheme(QStringLiteral("Light"));
    rdp.increaseTerminalFontSize();
    QCOMPARE(rdpThemes.size(), 0);
    QCOMPARE(rdp.terminalTheme(), QStringLiteral("Dark"));
}

void TestSessionTab::textViewFontSizes()
{
    RecordingFactory made;
    SessionPreferences preferences;
    // One point above the smallest size, so that the first step down works and the second one
    // meets the floor.
    preferences.terminalFontPointSize = 7;
    SessionTab tab(testProfile(QStringLiteral("VNC")), preferences, made.factory());
    auto *view = tab.findChild<TerminalView *>();
    QSignalSpy sizes(&tab, &SessionTab::terminalFontSizeChanged);
    QCOMPARE(tab.terminalFontSize(), 7);
    QCOMPARE(view->font().pointSize(), 7);

    tab.decreaseTerminalFontSize();
    QCOMPARE(view->font().pointSize(), 6);
    // Six points is the floor: nothing happens and nothing is reported.
    tab.decreaseTerminalFontSize();
    QCOMPARE(view->font().pointSize(), 6);
    QCOMPARE(tab.terminalFontSize(), 6);
    // Two steps down but one report: 7 to 6 counts, and the refused step at 6 does not.
    QCOMPARE(sizes.size(), 1);

    tab.increaseTerminalFontSize();
    QCOMPARE(tab.terminalFontSize(), 7);
    tab.setTerminalFontSize(20);
    QCOMPARE(view->font().pointSize(), 20);
    tab.resetTerminalFontSize();
    // A reset goes to the size of the system's fixed font, not back to the 7 from the preferences.
    const int defaultSize = QFontDatabase::systemFont(QFontDatabase::FixedFont).pointSize();
    QCOMPARE(tab.terminalFontSize(), defaultSize);
    QCOMPARE(view->font().pointSize(), defaultSize);

    QList<int> reported;
    for (const QList<QVariant> &args : sizes)
        reported << args.at(0).toInt();
    // The complete order of reports: the step down, the step up, the size set directly and the
    // reset. The refused step leaves no entry.
    QCOMPARE(reported, QList<int>({6, 7, 20, defaultSize}));
}

void TestSessionTab::preferencesApplied()
{
    RecordingFactory made;
    SessionPreferences preferences;
    preferences.defaultTerminalTheme = QStringLiteral("  Light ");
    preferences.eventsPanelExpanded = true;
    // A negative size from the preferences reads back as 0.
    preferences.terminalFontPointSize = -3;
    SessionTab tab(testProfile(QStringLiteral("VNC")), preferences, made.factory());
    QCOMPARE(tab.terminalTheme(), QStringLiteral("Light"));
    QCOMPARE(tab.findChild<TerminalView *>()->themeName(), QStringLiteral("Light"));
    QCOMPARE(tab.terminalFontSize(), 0);
    QVERIFY(tab.isEventsPanelExpanded());

    // A theme name of blanks counts as not set, so the new tab falls back to Dark.
    preferences.defaultTerminalTheme = QStringLiteral(" ");
    SessionTab blank(testProfile(QStringLiteral("VNC")), preferences, made.factory());
    QCOMPARE(blank.terminalTheme(), QStringLiteral("Dark"));
}

void TestSessionTab::eventsPanelDelegation()
{
    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("VNC")), SessionPreferences(), made.factory());
    QSignalSpy changes(&tab, &SessionTab::eventsPanelVisibilityChanged);
    tab.show();
    QVERIFY(!tab.isEventsPanelExpanded());

    tab.setEventsPanelExpanded(true);
    // Opening a panel that is already open must not be reported a second time.
    tab.setEventsPanelExpanded(true);
    QVERIFY(tab.isEventsPanelExpanded());
    // A click on the panel's own button has to come out through the tab's signal, just like a call
    // to the tab.
    tab.findChild<SessionEventLog *>()->toggleButton()->click();
    QVERIFY(!tab.isEventsPanelExpanded());
    // One report from the first call and one from the click; the repeated call added none.
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QCOMPARE(changes.at(1).at(0).toBool(), false);

    // Copying waits until the connection lines are in, so that the log does not grow between the
    // copy and the comparison.
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    tab.copyEvents();
    // The copied lines are separated by line breaks with none at the end, so three lines hold two
    // breaks, and one is added to get the number of lines.
    QCOMPARE(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')) + 1,
             eventMessages(tab).size());
    tab.clearEvents();
    QVERIFY(eventMessages(tab).isEmpty());
}

void TestSessionTab::sshTabTerminalSurface()
{
    // No host: the automatic connect stops at validation, so no ssh runs here.
    Profile profile = testProfile(QStringLiteral("ssh"));
    // Everything else in the profile stays usable, so the missing host is what stops the
    // connection.
    profile.host.clear();
    ModalAnswerer answerer;
    // Set up before the tab exists, because the tab starts to connect by itself and the message
    // box opens during the wait below.
    answerer.answerMessageBox();
    SessionPreferences preferences;
    preferences.defaultTerminalTheme = QStringLiteral("Light");
    preferences.terminalFontPointSize = 13;
    SessionTab tab(profile, preferences);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.texts(), QStringList({QStringLiteral("ssh host is required.")}));

    auto *terminal = tab.findChild<KodoTerm *>();
    QVERIFY(terminal);
    QVERIFY(!tab.findChild<TerminalView *>());
    QVERIFY(tab.hasTerminalSurface());
    // The terminal runs ssh itself, so no worker thread for a backend may have been created.
    QVERIFY(!tab.findChild<QThread *>());
    const KodoTermConfig config = terminal->configuration();
    QCOMPARE(config.font.pointSize(), 13);
    // Fixed pitch and no kerning give each character the same width, which the terminal's columns
    // depend on.
    QVERIFY(config.font.fixedPitch());
    QVERIFY(!config.font.kerning());
    QCOMPARE(config.maxScrollback, 12000);
    QVERIFY(config.textAntialiasing);
    QCOMPARE(terminal->theme().background,
             TerminalStyle::terminalThemeFor(QStringLiteral("Light")).background);

    QSignalSpy themes(&tab, &SessionTab::terminalThemeChanged);
    tab.setTerminalTheme(QStringLiteral("Solarized Dark"));
    QCOMPARE(themes.size(), 1);
    QCOMPARE(terminal->theme().background,
             TerminalStyle::terminalThemeFor(QStringLiteral("Solarized Dark")).background);
    // Makes sure the two themes really differ in background. If they were equal, the check before
    // this would pass without any change of theme.
    QVERIFY(terminal->theme().background
            != TerminalStyle::terminalThemeFor(QStringLiteral("Light")).background);

    QSignalSpy sizes(&tab, &SessionTab::terminalFontSizeChanged);
    tab.increaseTerminalFontSize();
    QCOMPARE(tab.terminalFontSize(), 14);
    tab.decreaseTerminalFontSize();
    tab.decreaseTerminalFontSize();
    QCOMPARE(tab.terminalFontSize(), 12);
    tab.setTerminalFontSize(30);
    QCOMPARE(terminal->configuration().font.pointSize(), 30);
    tab.resetTerminalFontSize();
    // The terminal resets to its own default size, unlike the text view, which takes the size of
    // the system's fixed font.
    QCOMPARE(tab.terminalFontSize(), KodoTermConfig::defaultPointSize);
    // Five reports: 14, 13 and 12 from the steps, 30 from the direct setting and the default from
    // the reset.
    QCOMPARE(sizes.size(), 5);
    QCOMPARE(sizes.constLast().at(0).toInt(), KodoTermConfig::defaultPointSize);
    // Zooming in the terminal itself (its menu, Ctrl+wheel) is the tab's size too.
    terminal->zoomIn();
    QCOMPARE(tab.terminalFontSize(), KodoTermConfig::defaultPointSize + 1);
    QCOMPARE(sizes.size(), 6);
    QCOMPARE(sizes.constLast().at(0).toInt(), KodoTermConfig::defaultPointSize + 1);

    // Nothing runs, so disconnecting has nothing to do.
    tab.disconnectSession();
    // The two lines written before are still all there is.
    QCOMPARE(eventMessages(tab).size(), 2);
    tab.clearTerminal();
    QVERIFY(terminal->isEnabled());
}

// Puts an `ssh` first on the search path that shrugs off the hang-up and the polite kill, so that
// it is still running when the pause before a reconnect's new start is over; it goes only when
// the terminal kills it for good. It logs, as ssh would, the host key, the new keys and that it
// is authenticated.
class SlowExitingSsh
{
public:
    SlowExitingSsh()
        : m_path(qgetenv("PATH"))
    {
        QFile script(m_bin.filePath(QStringLiteral("ssh")));
        // Returns with the search path untouched and isReady() false, so a test stops before it
        // could start some other ssh.
        if (!script.open(QIODevice::WriteOnly))
            return;
        // Signals ignored by a shell stay ignored after exec, so the sleep that takes its place is
        // deaf to them too. The loop finds the file named after -E, the ssh option for a debug
        // log, and the messages are added there. The ready file is made after the trap is set, so
        // its existence proves that the signals are already ignored. The sleep ends after 30
        // seconds even if nothing kills it.
        script.write("#!/bin/sh\ntrap '' HUP TERM\n"
                     "while [ $# -gt 0 ]; do [ \"$1\" = -E ] && log=\"$2\"; shift; done\n"
                     "printf '%s\\r\\n' 'debug1: Server host key: ssh-ed25519 SHA256:x'"
                     " 'debug1: SSH2_MSG_NEWKEYS received'"
                     " 'Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"none\".' >> \"$log\"\n"
                     ": > \"$0.ready\"\nexec /bin/sleep 30\n");
        // Closed before it is used: this writes the contents out, and Linux refuses to run a file
        // that is still open for writing.
        script.close();
        m_ready = script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The search path is replaced, not extended, so no other program is found by its bare
        // name. The script therefore calls sleep by its full path.
        qputenv("PATH", m_bin.path().toLocal8Bit());
    }
    // The tests create this object before the tab, so it is destroyed after the tab, when no new
    // ssh can be started from it.
    ~SlowExitingSsh() { qputenv("PATH", m_path); }

    bool isReady() const { return m_ready; }
    // Whether a started one has got as far as ignoring the signals.
    bool isDeaf() const { return QFileInfo::exists(m_bin.filePath(QStringLiteral("ssh.ready"))); }

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
    bool m_ready = false;
};

static Profile sshPasswordProfile()
{
    Profile profile = testProfile(QStringLiteral("SSH"));
    profile.authMode = QStringLiteral("Password");
    return profile;
}

static int launches(const SessionTab &tab)
{
    // One such line is written for each start, so the count includes the first connection: 1 means
    // that no reconnect has launched anything.
    return int(eventMessages(tab).filter(QStringLiteral("Launching SSH terminal session.")).size());
}

void TestSessionTab::sshReconnectOutwaitsSlowExit()
{
    SlowExitingSsh ssh;
    QVERIFY(ssh.isReady());
    SessionTab tab(sshPasswordProfile(), SessionPreferences());
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    // Reconnecting any sooner could hang up a script that does not ignore the signals yet. It
    // would then exit at once, and the slow exit would go untested.
    QTRY_VERIFY(ssh.isDeaf());

    tab.reconnectSession();
    // The second start has to wait until the old process is killed for good, so it gets more than
    // the usual five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(launches(tab), 2, 10000);
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    const QStringList messages = eventMessages(tab);
    // The wait for the old process must not show up as a failure along the way, even if the tab
    // connects in the end.
    QVERIFY2(messages.filter(QStringLiteral("Failed")).isEmpty(), qPrintable(messages.join('\n')));
    QCOMPARE(messages.constLast(), QStringLiteral("Connection state: SSH session established."));
    QVERIFY(messages.contains(QStringLiteral("Connection state: Reconnecting...")));
}

void TestSessionTab::sshDisconnectCallsOffReconnect_data()
{
    QTest::addColumn<int>("delayMs");
    // Without a delay the disconnect falls into the pause before the new start.
    QTest::newRow("during the pause") << 0;
    // By then the pause is over, but the old process still ignores the signals and the new start
    // is waiting for it to end.
    QTest::newRow("while the old ssh lingers") << 300;
}

void TestSessionTab::sshDisconnectCallsOffReconnect()
{
    QFETCH(int, delayMs);
    SlowExitingSsh ssh;
    QVERIFY(ssh.isReady());
    SessionTab tab(sshPasswordProfile(), SessionPreferences());
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    QTRY_VERIFY(ssh.isDeaf());
    auto *terminal = tab.findChild<KodoTerm *>();

    tab.reconnectSession();
    QTest::qWait(delayMs);
    tab.disconnectSession();
    // Checked without waiting: the tab counts as disconnected at once, although the old process
    // may still be running.
    QCOMPARE(tab.state(), SessionState::Disconnected);
    // The script outlasts the polite signals, so the terminal needs time to reach the final kill.
    QTRY_VERIFY_WITH_TIMEOUT(!terminal->isRunning(), 10000);
    // The end of the old process is the moment at which a start not called off would go ahead. The
    // extra wait gives it time to show.
    QTest::qWait(200);
    QVERIFY(!terminal->isRunning());
    // Just the first launch may be in the log. A terminal that is not running could also have
    // started and stopped again, so the check on the process is not enough.
    QVERIFY2(launches(tab) == 1, qPrintable(eventMessages(tab).join('\n')));
    QCOMPARE(eventMessages(tab).constLast(),
             QStringLiteral("Connection state: Session disconnected."));
}

QTEST_MAIN(TestSessionTab)
#include "tst_sessiontab.moc"
