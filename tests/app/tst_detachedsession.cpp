#include "DetachedSessionWindow.h"
#include "KodoTerm.h"
#include "ModalAnswerer.h"
#include "SessionSurface.h"
#include "SessionTab.h"
#include "SessionWindow.h"
#include "SshSessionFixture.h"

#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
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

private:
    static bool typeAndSee(SessionTab *tab, const QString &marker);

    SshSessionFixture m_ssh;
};

bool TestDetachedSession::typeAndSee(SessionTab *tab, const QString &marker)
{
    KodoTerm *term = tab->surface()->terminal();
    SshSessionFixture::typeLine(term, QStringLiteral("echo %1-$((6*7))").arg(marker));
    return QTest::qWaitFor(
            [term, marker] { return term->screenText().contains(marker + QStringLiteral("-42")); },
            20000);
}

void TestDetachedSession::initTestCase()
{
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
    const int invocations = int(m_ssh.server().invocations().size());

    // Through the tab's own menu, as a user does.
    ModalAnswerer answerer;
    answerer.answerMenu(QStringLiteral("Move to New Window"));
    const int index = window.tabWidget()->indexOf(tab);
    window.showTabContextMenu(window.tabWidget()->tabBar()->tabRect(index).center());
    QVERIFY(answerer.waitUntilAnswered());
    QTRY_COMPARE(window.detachedWindows().size(), 1);
    DetachedSessionWindow *detached = window.detachedWindows().constFirst();
    QCOMPARE(detached->tab(), tab);
    QCOMPARE(window.tabWidget()->indexOf(tab), -1);
    QCOMPARE(window.tabWidget()->count(), 1);
    QVERIFY(detached->windowTitle().startsWith(QStringLiteral("mover (Connected)")));
    QCOMPARE(window.liveSessionCount(), 1);

    QCOMPARE(tab->state(), SessionState::Connected);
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
    QPointer<DetachedSessionWindow> detached = window.detachedWindows().constFirst();

    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::No);
    detached->close();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles().value(0), QStringLiteral("Close Session"));
    QVERIFY(detached);
    QCOMPARE(window.liveSessionCount(), 1);

    QPointer<SessionTab> watched = tab;
    answerer.answerMessageBox(QMessageBox::Yes);
    detached->close();
    QVERIFY(answerer.waitUntilAnswered());
    QTRY_VERIFY(!detached);
    QVERIFY(!watched);
    QCOMPARE(window.liveSessionCount(), 0);
}

QTEST_MAIN(TestDetachedSession)
#include "tst_detachedsession.moc"
