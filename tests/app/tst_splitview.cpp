#include "KodoTerm.h"
#include "ModalAnswerer.h"
#include "SessionSplitPage.h"
#include "SessionSurface.h"
#include "SessionTab.h"
#include "SessionWindow.h"
#include "SshSessionFixture.h"

#include <QApplication>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

// Sessions side by side in one page of the tabs, and back in tabs of their own.
class TestSplitView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void splitFromTheTabMenuAndBack();
    void keysSplitMoveAndUnsplit();
    void terminalFollowsItsPane();

private:
    static Profile textProfile(const QString &name);
    static SessionTab *tabAt(SessionWindow &window, int index)
    {
        return qobject_cast<SessionTab *>(window.tabWidget()->widget(index));
    }

    SshSessionFixture m_ssh;
};

Profile TestSplitView::textProfile(const QString &name)
{
    // A protocol without a backend: its tab shows text and connects nowhere.
    Profile p;
    p.name = name;
    p.host = QStringLiteral("127.0.0.1");
    p.port = 5900;
    p.protocol = QStringLiteral("VNC");
    return p;
}

void TestSplitView::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QSettings().clear();
    QString error;
    QVERIFY2(m_ssh.start(&error), qPrintable(error));
}

void TestSplitView::cleanupTestCase()
{
    m_ssh.stop();
}

void TestSplitView::splitFromTheTabMenuAndBack()
{
    SessionWindow window;
    window.resize(1000, 700);
    window.show();
    for (const QString &name :
         {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")})
        window.openSession(textProfile(name));
    SessionTab *alpha = tabAt(window, 1);
    SessionTab *beta = tabAt(window, 2);
    SessionTab *gamma = tabAt(window, 3);

    ModalAnswerer answerer;
    answerer.answerMenu(QStringLiteral("Split Right With/") + beta->tabTitle());
    window.showTabContextMenu(window.tabWidget()->tabBar()->tabRect(1).center());
    QVERIFY(answerer.waitUntilAnswered());
    QTRY_COMPARE(window.tabWidget()->count(), 3);
    auto *page = qobject_cast<SessionSplitPage *>(window.tabWidget()->widget(1));
    QVERIFY(page);
    QCOMPARE(page->sessions(), (QList<SessionTab *> {alpha, beta}));
    QCOMPARE(window.tabWidget()->tabText(1), QStringLiteral("alpha | beta"));
    QCOMPARE(window.tabWidget()->currentWidget(), page);
    QCOMPARE(window.currentSession(), alpha);
    QCOMPARE(window.sessionTabs().size(), 3);
    // Both panes are on screen at once, side by side.
    QVERIFY(alpha->isVisible() && beta->isVisible());
    QVERIFY(alpha->mapTo(&window, QPoint()).x() < beta->mapTo(&window, QPoint()).x());

    window.splitWith(alpha, gamma, Qt::Horizontal);
    QCOMPARE(page->sessions().size(), 3);
    QCOMPARE(window.tabWidget()->count(), 2);

    window.backToTabs(beta);
    QCOMPARE(page->sessions(), (QList<SessionTab *> {alpha, gamma}));
    QCOMPARE(window.tabWidget()->currentWidget(), beta);
    // The last but one leaving dissolves the split.
    window.backToTabs(gamma);
    QVERIFY(window.splitPages().isEmpty());
    QCOMPARE(window.tabWidget()->count(), 4);
    QCOMPARE(window.tabWidget()->indexOf(alpha), 1);
    QVERIFY(window.tabWidget()->tabText(1).startsWith(QStringLiteral("alpha")));
}

void TestSplitView::keysSplitMoveAndUnsplit()
{
    SessionWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.openSession(textProfile(QStringLiteral("one")));
    window.openSession(textProfile(QStringLiteral("two")));
    SessionTab *one = tabAt(window, 1);
    SessionTab *two = tabAt(window, 2);
    window.tabWidget()->setCurrentWidget(one);

    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    auto *page = qobject_cast<SessionSplitPage *>(window.tabWidget()->currentWidget());
    QVERIFY(page);
    QCOMPARE(page->sessions(), (QList<SessionTab *> {one, two}));
    // One above the other.
    QVERIFY(one->mapTo(&window, QPoint()).y() < two->mapTo(&window, QPoint()).y());
    QCOMPARE(window.currentSession(), one);
    // The keyboard is the session's: a space typed now presses none of the panes' buttons.
    QTRY_VERIFY(QApplication::focusWidget());
    QVERIFY(one->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == one);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(page->sessions().size(), 2);
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.currentSession(), two);
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.currentSession(), one);

    QTest::keyClick(&window, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(window.splitPages().isEmpty());
    QCOMPARE(window.tabWidget()->count(), 3);
}

void TestSplitView::terminalFollowsItsPane()
{
    SessionWindow window;
    window.resize(1200, 700);
    window.show();
    window.openSession(m_ssh.profile(QStringLiteral("wide")));
    SessionTab *ssh = tabAt(window, 1);
    QTRY_COMPARE_WITH_TIMEOUT(ssh->state(), SessionState::Connected, 20000);
    window.openSession(textProfile(QStringLiteral("side")));
    KodoTerm *term = ssh->surface()->terminal();
    const int wide = term->columns();

    window.splitWith(ssh, tabAt(window, 2), Qt::Horizontal);
    QTRY_VERIFY(term->columns() < wide * 2 / 3);
    QCOMPARE(ssh->state(), SessionState::Connected);
    // The program on the other side sees the pane's size.
    SshSessionFixture::typeLine(term, QStringLiteral("echo size=$(stty size)"));
    const QString expected = QStringLiteral("size=%1 %2").arg(term->rows()).arg(term->columns());
    QTRY_VERIFY_WITH_TIMEOUT(term->screenText().contains(expected), 20000);
}

QTEST_MAIN(TestSplitView)
#include "tst_splitview.moc"
