/*
 * Presses keys in a live SSH terminal and checks whether the window acts on them or the remote
 * side receives them, then checks the questions asked before live sessions close. The key rows
 * share one window and one growing record of the remote bytes, so each row must leave the session
 * connected, the terminal focused and the record up to date. The two closing tests open windows of
 * their own. There the answer to a question is queued before the step that raises it, and the
 * stored "Don't ask again" setting is removed first.
 */
#include "KodoTerm.h"
#include "KodoTermConfig.h"
#include "ModalAnswerer.h"
#include "ProfilesWindow.h"
#include "SessionTab.h"
#include "SessionWindow.h"
#include "SshSessionFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The application's keys while the keyboard is in a live SSH session against a real sshd, and
// the questions before live sessions are closed. On the remote side `cat -v` writes every byte
// that reaches it, in raw mode, into a file on this machine: after each key only the marker
// typed after it may arrive there.
class TestSessionKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void keysInSessionAreTheApplications_data();
    void keysInSessionAreTheApplications();
    void closingLiveTabAsks();
    void quittingWithLiveSessionsAsks();

private:
    Profile sshProfile() const;
    // Takes the tab's index in the window, where 0 is the Profiles tab. Gives null for a tab that
    // is not a session.
    static SessionTab *sessionAt(SessionWindow &window, int index)
    {
        return qobject_cast<SessionTab *>(window.tabWidget()->widget(index));
    }
    static KodoTerm *terminalOf(SessionTab *tab) { return tab->findChild<KodoTerm *>(); }
    static void showActive(SessionWindow &window);
    // Refuses or confirms the next question, ticking "Don't ask again" first if asked to.
    static ModalAnswerer::Action answerQuestion(QMessageBox::StandardButton button, bool dontAsk,
                                                QString *title, QString *text);
    QString received() const;

    // Declared before the window and so destroyed after it: the sessions end before their server
    // does.
    SshSessionFixture m_ssh;
    QTemporaryDir m_dir;
    std::unique_ptr<SessionWindow> m_window;
    // All that should have reached the remote side since cat started. It grows from row to row and
    // is not reset, because the file is not emptied either.
    QString m_expected;
    int m_row = 0;
};

Profile TestSessionKeys::sshProfile() const
{
    return m_ssh.profile(QStringLiteral("loopback"));
}

void TestSessionKeys::showActive(SessionWindow &window)
{
    // Focus changes and key shortcuts need an active window, so the caller must not send keys
    // before this has returned.
    window.resize(900, 600);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

ModalAnswerer::Action TestSessionKeys::answerQuestion(QMessageBox::StandardButton button,
                                                      bool dontAsk, QString *title, QString *text)
{
    // Captures the two pointers by value. They are written when the question appears, after this
    // function has returned, so the strings behind them must live until then.
    return [=](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // Some other dialog is closed, so that it does not block the test. The title stays as it
        // was, and the caller's comparison shows the mismatch.
        if (!box) {
            modal->close();
            return;
        }
        *title = box->windowTitle();
        *text = box->text();
        // Ticked before the click, since the click ends the question and its tick is read with the
        // answer.
        if (box->checkBox())
            box->checkBox()->setChecked(dontAsk);
        box->button(button)->click();
    };
}

QString TestSessionKeys::received() const
{
    QFile file(m_dir.filePath(QStringLiteral("received")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

void TestSessionKeys::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    // Clears answers stored by an earlier run, which could keep the questions from appearing.
    QSettings().clear();
    QString error;
    QVERIFY2(m_ssh.start(&error), qPrintable(error));

    m_window = std::make_unique<SessionWindow>();
    m_window->openSession(sshProfile());
    // A third tab, so that tab 1 has a neighbour on both sides: Profiles is 0, loopback 1 and
    // spare 2. With this protocol the session does not connect, so it is not counted when quitting
    // asks about open sessions.
    Profile spare = sshProfile();
    spare.name = QStringLiteral("spare");
    spare.protocol = QStringLiteral("VNC");
    m_window->openSession(spare);
    showActive(*m_window);
    SessionTab *tab = sessionAt(*m_window, 1);
    QTRY_COMPARE_WITH_TIMEOUT(tab->state(), SessionState::Connected, 20000);

    // Opening the second session came later, so the first one's tab is made current again before
    // its terminal takes the focus.
    m_window->tabWidget()->setCurrentIndex(1);
    KodoTerm *term = terminalOf(tab);
    term->setFocus();
    QTest::keyClicks(term,
                     QStringLiteral("stty raw -echo; exec cat -v > %1")
                             .arg(m_dir.filePath(QStringLiteral("received"))));
    QTest::keyClick(term, Qt::Key_Return);
    // The shell opens the file only after stty has finished, so from here on typed bytes arrive
    // raw.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.filePath(QStringLiteral("received"))), 20000);
    // The shell may still be reading the line that started cat.
    QTest::keyClicks(term, QStringLiteral("ready."));
    QTRY_COMPARE_WITH_TIMEOUT(received(), QStringLiteral("ready."), 20000);
    // The baseline for the key rows; the comparison above has shown that nothing but "ready." is
    // in the file.
    m_expected = received();
}

void TestSessionKeys::cleanupTestCase()
{
    m_window.reset();
    m_ssh.stop();
}

void TestSessionKeys::keysInSessionAreTheApplications_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // "tab N": tab N is current; "question T": a question titled T, refused; "font bigger",
    // "font smaller", "font reset"; "find": the terminal's find bar has the keyboard;
    // "remote T": the key is the session's, and cat -v shows it as T.
    QTest::addColumn<QString>("effect");

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    // Rows start from tab 1 of 0 to 2, so the next tab is 2 and the previous one 0. Alt with a
    // digit counts from one: Alt+3 means index 2.
    QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << ctrl << "tab 2";
    QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << ctrl << "tab 0";
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << "tab 2";
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Tab) << ctrlShift << "tab 0";
    // Shift+Tab can arrive as Key_Tab with Shift or as Key_Backtab, depending on the platform, so
    // both forms have a row.
    QTest::newRow("Ctrl+Shift+Backtab") << int(Qt::Key_Backtab) << ctrlShift << "tab 0";
    QTest::newRow("Alt+1") << int(Qt::Key_1) << alt << "tab 0";
    QTest::newRow("Alt+3") << int(Qt::Key_3) << alt << "tab 2";
    QTest::newRow("Ctrl+Shift+W") << int(Qt::Key_W) << ctrlShift << "question Close Session";
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << "question Quit Kestrune";
    QTest::newRow("Ctrl+plus") << int(Qt::Key_Plus) << ctrl << "font bigger";
    QTest::newRow("Ctrl+equal") << int(Qt::Key_Equal) << ctrl << "font bigger";
    QTest::newRow("Ctrl+minus") << int(Qt::Key_Minus) << ctrl << "font smaller";
    // The font size carries over between rows, so the reset starts from what the three rows before
    // it left, not from a fresh terminal.
    QTest::newRow("Ctrl+0") << int(Qt::Key_0) << ctrl << "font reset";
    QTest::newRow("Ctrl+Shift+F") << int(Qt::Key_F) << ctrlShift << "find";
    // The Profiles tab's keys mean something else to the programs in a session.
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << ctrl << "remote ^N";
    QTest::newRow("Ctrl+K") << int(Qt::Key_K) << ctrl << "remote ^K";
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << ctrl << "remote ^F";
    // ^[ is the Escape byte, so F1 arrives as Escape, O, P.
    QTest::newRow("F1") << int(Qt::Key_F1) << 0 << "remote ^[OP";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << "remote ^[[3~";
}

void TestSessionKeys::keysInSessionAreTheApplications()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    SessionWindow &window = *m_window;
    SessionTab *tab = sessionAt(window, 1);
    KodoTerm *term = terminalOf(tab);
    window.tabWidget()->setCurrentIndex(1);
    term->setFocus();
    // Without the focus in the terminal, the row would not show what a key does inside a session.
    QTRY_COMPARE(QApplication::focusWidget(), term);
    const qreal pointSize = term->configuration().font.pointSizeF();

    ModalAnswerer answerer;
    QString title;
    QString text;
    // Queued before the key is pressed, since a modal question may keep keyClick from returning
    // until it is answered.
    if (effect.startsWith(QLatin1String("question ")))
        answerer.answer(answerQuestion(QMessageBox::No, false, &title, &text));
    QTest::keyClick(term, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // Splits at the first space only: "question Close Session" gives "question" and "Close
    // Session", while "find" leaves the detail empty and falls through to the last branch.
    const QString what = effect.section(QLatin1Char(' '), 0, 0);
    const QString detail = effect.section(QLatin1Char(' '), 1);
    if (what == QLatin1String("tab")) {
        QCOMPARE(window.tabWidget()->currentIndex(), detail.toInt());
    } else if (what == QLatin1String("question")) {
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(title, detail);
        // Quitting counts 1, because the spare tab has no live session.
        QCOMPARE(text,
                 detail == QLatin1String("Quit Kestrune")
                         ? QStringLiteral("Close 1 open session?")
                         : QStringLiteral("Close the open session 'loopback'?"));
        // A refused question must leave the window, all three tabs and the connection as they
        // were.
        QVERIFY(window.isVisible());
        QCOMPARE(window.tabWidget()->count(), 3);
        QCOMPARE(tab->state(), SessionState::Connected);
    } else if (what == QLatin1String("font")) {
        const qreal now = term->configuration().font.pointSizeF();
        if (detail == QLatin1String("bigger"))
            QVERIFY(now > pointSize);
        else if (detail == QLatin1String("smaller"))
            QVERIFY(now < pointSize);
        else
            QCOMPARE(now, qreal(KodoTermConfig::defaultPointSize));
        // The tab keeps the size as a whole number, so the fraction is cut off before comparing.
        QCOMPARE(tab->terminalFontSize(), int(now));
    } else if (what == QLatin1String("remote")) {
        // Added before the marker below, in the order the bytes are sent: the Ctrl+N row,
        // fifteenth in a full run, appends ^N and then [15].
        m_expected += detail;
        QTRY_COMPARE_WITH_TIMEOUT(received(), m_expected, 10000);
        QCOMPARE(window.tabWidget()->currentIndex(), 1);
    } else {
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        // Some line edit is not enough: it must lie inside this terminal.
        QVERIFY(term->isAncestorOf(QApplication::focusWidget()));
        // Sent to the find bar's own field to close it. If the Escape went on to the session, it
        // would show up as ^[ before the marker.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }

    // A closed question leaves no window active here, unlike a desktop.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.tabWidget()->setCurrentIndex(1);
    term->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), term);
    // Bytes arrive in order, so a key that leaked to the session would stand before this marker.
    // After the third row, Ctrl+Tab, the record must end in [2][3] with nothing between them. The
    // same check shows that the session still takes input for the next row.
    const QString marker = QStringLiteral("[%1]").arg(++m_row);
    QTest::keyClicks(term, marker);
    m_expected += marker;
    QTRY_COMPARE_WITH_TIMEOUT(received(), m_expected, 10000);
}

void TestSessionKeys::closingLiveTabAsks()
{
    // Goes back to the default, which is to ask.
    QSettings().remove(QStringLiteral("window/confirmCloseSession"));
    SessionWindow window;
    window.openSession(sshProfile());
    // Opened under the same name, so its tab gets a number: the question below speaks of 'loopback
    // (2)'.
    window.openSession(sshProfile());
    showActive(window);
    QTRY_COMPARE_WITH_TIMEOUT(sessionAt(window, 2)->state(), SessionState::Connected, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(sessionAt(window, 1)->state(), SessionState::Connected, 20000);
    QTabBar *bar = window.tabWidget()->tabBar();

    ModalAnswerer answerer;
    QString title;
    QString text;
    answerer.answer(answerQuestion(QMessageBox::No, true, &title, &text));
    QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(2).center());
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(title, QStringLiteral("Close Session"));
    QCOMPARE(text, QStringLiteral("Close the open session 'loopback (2)'?"));
    // "Don't ask again" counts only with a yes.
    QCOMPARE(window.tabWidget()->count(), 3);
    // The default of true stands for a setting that was not written, so this holds if the refusal
    // stored nothing.
    QVERIFY(QSettings().value(QStringLiteral("window/confirmCloseSession"), true).toBool());

    answerer.answer(answerQuestion(QMessageBox::Yes, true, &title, &text));
    // The signal the tab's close button sends, so this covers a second way to close after the
    // middle click.
    Q_EMIT bar->tabCloseRequested(2);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(window.tabWidget()->count(), 2);
    QCOMPARE(QSettings().value(QStringLiteral("window/confirmCloseSession")).toBool(), false);

    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.tabWidget()->setCurrentIndex(1);
    terminalOf(sessionAt(window, 1))->setFocus();
    // The third way to close, now with the question switched off: no answer is queued, and the tab
    // must be gone as soon as the key has been handled, leaving just Profiles.
    QTest::keyClick(terminalOf(sessionAt(window, 1)), Qt::Key_W,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.tabWidget()->count(), 1);
    QCOMPARE(answerer.pendingAnswers(), 0);
    // The keyboard moves on to the tab now shown, not to the tab bar: to what the empty store
    // shows there first.
    QVERIFY(QApplication::focusWidget());
    QVERIFY2(window.profilesTab()->isAncestorOf(QApplication::focusWidget()),
             QApplication::focusWidget()->metaObject()->className());
}

void TestSessionKeys::quittingWithLiveSessionsAsks()
{
    QSettings().remove(QStringLiteral("window/confirmQuit"));
    {
        SessionWindow window;
        for (int i = 0; i < 3; ++i)
            window.openSession(sshProfile());
        // Ends up as Failed, so it has a tab but is not an open session: the window shows 5 tabs
        // with Profiles, while the question speaks of 3 sessions.
        Profile failing = sshProfile();
        failing.protocol = QStringLiteral("VNC");
        window.openSession(failing);
        showActive(window);
        for (int i = 1; i <= 3; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(sessionAt(window, i)->state(), SessionState::Connected,
                                      20000);
        QTRY_COMPARE(sessionAt(window, 4)->state(), SessionState::Failed);

        ModalAnswerer answerer;
        QString title;
        QString text;
        answerer.answer(answerQuestion(QMessageBox::No, true, &title, &text));
        // Finds Quit by its place, the last entry of the first menu, so reordering that menu
        // breaks this line.
        QAction *quit = window.menuBar()->actions().value(0)->menu()->actions().constLast();
        quit->trigger();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(title, QStringLiteral("Quit Kestrune"));
        QCOMPARE(text, QStringLiteral("Close 3 open sessions?"));
        // The refusal leaves the failed tab in place as well as the live ones.
        QVERIFY(window.isVisible());
        QCOMPARE(window.tabWidget()->count(), 5);

        // Quit itself would end the test's event loop; closing the window asks the same.
        answerer.answer(answerQuestion(QMessageBox::Yes, true, &title, &text));
        // close() returns true only if the window accepted it, so the yes has to be queued
        // beforehand.
        QVERIFY(window.close());
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(QSettings().value(QStringLiteral("window/confirmQuit")).toBool(), false);
    }
    // A new window reads the stored choice: it has a live session and no answer queued, yet it
    // must close at once.
    SessionWindow window;
    window.openSession(sshProfile());
    showActive(window);
    QTRY_COMPARE_WITH_TIMEOUT(sessionAt(window, 1)->state(), SessionState::Connected, 20000);
    QVERIFY(window.close());
}

QTEST_MAIN(TestSessionKeys)
#include "tst_sessionkeys.moc"
