/*
 * Checks that input given to one terminal of a broadcast set reaches the others, by comparing what
 * three live SSH sessions write to files. One window with its sessions is opened once and shared
 * by all tests. Before each test and each data row, init puts the three terminals back into the
 * set, and sync records what the files hold by then. A test then types or pastes and compares the
 * files with that baseline plus the new text.
 */
#include "InputBroadcast.h"
#include "KodoTerm.h"
#include "SessionTab.h"
#include "SessionWindow.h"
#include "SshSessionFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Input typed into one terminal of a broadcast set, end to end against a real sshd: on each
// remote side `cat -v` in raw mode writes every byte it receives into a file here.
class TestInputBroadcast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void typedKeysReachEveryMember_data();
    void typedKeysReachEveryMember();
    void terminalTakenOutReceivesNothingMore();
    void multiLinePasteAsksFirst();
    void workspaceMenuBroadcastsToAllTerminals();

private:
    KodoTerm *terminal(int index) const;
    QString received(int index) const;
    // Types a marker into the first terminal and waits until each terminal shows it.
    void sync();

    SshSessionFixture m_ssh;
    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the window goes after the broadcast that was
    // built on it and before the server its sessions talk to.
    std::unique_ptr<SessionWindow> m_window;
    std::unique_ptr<InputBroadcast> m_broadcast;
    // What each file held at the last sync. Tests add to it only in their comparisons, so the
    // expected text adds up within a test.
    QStringList m_expected;
    int m_marker = 0;
};

KodoTerm *TestInputBroadcast::terminal(int index) const
{
    // Tab 0 is the Profiles tab, so terminal 0 sits in tab 1 and terminal 2 in tab 3.
    return m_window->tabWidget()->widget(index + 1)->findChild<KodoTerm *>();
}

QString TestInputBroadcast::received(int index) const
{
    QFile file(m_dir.filePath(QStringLiteral("received%1").arg(index)));
    // A file that cannot be opened reads as empty, so the waiting comparisons simply try again.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

void TestInputBroadcast::initTestCase()
{
    // QSettings() finds its store by these two names, so they must be set before it is cleared and
    // before the window is made.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QSettings().clear();
    QString error;
    QVERIFY2(m_ssh.start(&error), qPrintable(error));

    m_window = std::make_unique<SessionWindow>();
    for (int i = 0; i < 3; ++i)
        m_window->openSession(m_ssh.profile(QStringLiteral("host%1").arg(i)));
    m_window->resize(900, 600);
    m_window->show();
    for (int i = 0; i < 3; ++i) {
        auto *tab = qobject_cast<SessionTab *>(m_window->tabWidget()->widget(i + 1));
        QTRY_COMPARE_WITH_TIMEOUT(tab->state(), SessionState::Connected, 20000);
        KodoTerm *term = terminal(i);
        const QString file = m_dir.filePath(QStringLiteral("received%1").arg(i));
        // Raw mode passes each byte on at once and makes Ctrl+C a plain byte instead of a signal.
        // The shell opens the file only after stty has finished, so once the file exists raw mode
        // is on.
        term->typeKey(Qt::Key_unknown, Qt::NoModifier,
                      QStringLiteral("stty raw -echo; exec cat -v > %1").arg(file));
        term->typeKey(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 20000);
        m_expected << QString();
    }
    m_broadcast = std::make_unique<InputBroadcast>(m_window.get());
}

void TestInputBroadcast::cleanupTestCase()
{
    // The broadcast was given a bare pointer to the window, so it goes first, and the sessions go
    // before their server stops.
    m_broadcast.reset();
    m_window.reset();
    m_ssh.stop();
}

void TestInputBroadcast::init()
{
    m_broadcast->setTerminals({terminal(0), terminal(1), terminal(2)});
    sync();
}

void TestInputBroadcast::sync()
{
    // The number grows with each call, so an older marker cannot satisfy endsWith: after <1> the
    // next wait is for <2>. Each terminal gets the marker through its own typeKey call.
    const QString marker = QStringLiteral("<%1>").arg(++m_marker);
    // The shell may still be reading the line that started cat: wait for the marker, then take
    // what each side has as the new start.
    for (int i = 0; i < 3; ++i)
        terminal(i)->typeKey(Qt::Key_unknown, Qt::NoModifier, marker);
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(received(i).endsWith(marker), 20000);
        m_expected[i] = received(i);
    }
}

void TestInputBroadcast::typedKeysReachEveryMember_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("arrives");
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << "a";
    // cat -v shows a control byte as ^ and the character 64 above it: Ctrl+C sends 3, and 3 + 64 =
    // 67 is C. Return is 13, hence ^M, and Escape is 27, hence ^[.
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << "^C";
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << "^M";
    QTest::newRow("cursor up") << int(Qt::Key_Up) << 0 << "^[[A";
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "^[";
}

void TestInputBroadcast::typedKeysReachEveryMember()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, arrives);
    KodoTerm *source = terminal(1);
    source->setFocus();
    QTest::keyClick(source, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The full stop closes the row. After Ctrl+C each file must have gained exactly "^C.", so a
    // key that arrived twice, even at the source, fails the comparison.
    QTest::keyClicks(source, QStringLiteral("."));
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(received(i), m_expected.at(i) + arrives + QLatin1Char('.'),
                                  20000);
}

void TestInputBroadcast::terminalTakenOutReceivesNothingMore()
{
    m_broadcast->setTerminals({terminal(0), terminal(1)});
    QTest::keyClicks(terminal(0), QStringLiteral("two"));
    // The one left out is still a terminal of its own.
    QTest::keyClicks(terminal(2), QStringLiteral("own"));
    QTRY_COMPARE_WITH_TIMEOUT(received(0), m_expected.at(0) + QStringLiteral("two"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(received(1), m_expected.at(1) + QStringLiteral("two"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(received(2), m_expected.at(2) + QStringLiteral("own"), 20000);

    // Alone in the set, a terminal no longer broadcasts.
    m_broadcast->setTerminals({terminal(0)});
    QVERIFY(!m_broadcast->isActive());
    QTest::keyClicks(terminal(0), QStringLiteral("solo"));
    QTRY_COMPARE_WITH_TIMEOUT(received(0), m_expected.at(0) + QStringLiteral("twosolo"), 20000);
    // Bytes arrive in order, so a leaked "solo" would stand before the exclamation mark.
    QTest::keyClicks(terminal(1), QStringLiteral("!"));
    QTRY_COMPARE_WITH_TIMEOUT(received(1), m_expected.at(1) + QStringLiteral("two!"), 20000);
}

void TestInputBroadcast::multiLinePasteAsksFirst()
{
    int asked = 0;
    int askedLines = 0;
    int askedTerminals = 0;
    bool answer = false;
    m_broadcast->setPasteConfirmation([&](int lines, int terminals) {
        ++asked;
        askedLines = lines;
        askedTerminals = terminals;
        return answer;
    });
    QApplication::clipboard()->setText(QStringLiteral("uptime\nwho\n"));
    terminal(0)->paste();
    QCOMPARE(asked, 1);
    // The closing line break starts no third line: "uptime\nwho\n" counts as 2.
    QCOMPARE(askedLines, 2);
    QCOMPARE(askedTerminals, 3);
    answer = true;
    terminal(0)->paste();
    QApplication::clipboard()->setText(QStringLiteral("one line"));
    terminal(0)->paste();
    // Three pastes but two questions, as the single line goes through without one.
    QCOMPARE(asked, 2);
    // Nothing of the refused paste arrived; the accepted ones arrived everywhere.
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(
                received(i), m_expected.at(i) + QStringLiteral("uptime^Mwho^Mone line"), 20000);
}

void TestInputBroadcast::workspaceMenuBroadcastsToAllTerminals()
{
    // Empties the set that init made, so that what follows comes from the menu action alone.
    m_broadcast->clear();
    QAction *toAll = nullptr;
    for (QAction *action : m_window->findChildren<QAction *>())
        if (action->text() == QStringLiteral("&Broadcast Input to All Terminals"))
            toAll = action;
    QVERIFY(toAll);
    auto *label = m_window->statusBar()->findChild<QLabel *>();
    QVERIFY(label);
    QVERIFY(!label->isVisible());
    toAll->trigger();
    QVERIFY(m_window->statusBar()->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Broadcasting input to 3 terminals"));
    // The Profiles tab is no terminal and carries no mark.
    QVERIFY(m_window->tabWidget()->tabIcon(0).isNull());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(!m_window->tabWidget()->tabIcon(i).isNull());
    QTest::keyClicks(terminal(2), QStringLiteral("all"));
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(received(i), m_expected.at(i) + QStringLiteral("all"), 20000);
    // Takes a new baseline, so the text typed after switching off is compared without "all".
    sync();

    toAll->trigger();
    QVERIFY(!m_window->statusBar()->isVisible());
    QVERIFY(m_window->tabWidget()->tabIcon(1).isNull());
    QTest::keyClicks(terminal(2), QStringLiteral("me"));
    QTRY_COMPARE_WITH_TIMEOUT(received(2), m_expected.at(2) + QStringLiteral("me"), 20000);
    // Compared without waiting, once "me" has made the whole trip to the terminal it was typed
    // into.
    QCOMPARE(received(0), m_expected.at(0));
}

QTEST_MAIN(TestInputBroadcast)
#include "tst_inputbroadcast.moc"
