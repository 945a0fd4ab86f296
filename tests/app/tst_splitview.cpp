/*
 * Checks how sessions of a SessionWindow join in a SessionSplitPage and leave it again, by menu,
 * keys, drops, close buttons and stored layouts. Many tests open sessions lettered a, b and on
 * with ids from 1; shapeOf writes a page's layout tree as a short text and nodeFrom reads one
 * back, so a nested layout is compared as one string. Tests that need a live terminal share the
 * SSH server started in initTestCase, while the remote desktop test starts its own server. When
 * one session is left in a window's split, the split is dissolved and that session is a tab again.
 */
#include "BroadcastMark.h"
#include "CredentialBar.h"
#include "InputBroadcast.h"
#include "KodoTerm.h"
#include "ModalAnswerer.h"
#include "RdpDisplayWidget.h"
#include "RdpTestServer.h"
#include "SessionPane.h"
#include "SessionSplitPage.h"
#include "SessionSurface.h"
#include "SessionTab.h"
#include "SessionTabRegistry.h"
#include "SessionWindow.h"
#include "SessionWorkspace.h"
#include "SshSessionFixture.h"
#include "TextProfile.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Ids count from 1, so 1 gives a and 4 gives d. nodeFrom does the reverse, c - a + 1 = 3, and both
// have to keep the same offset.
QChar letterOf(qint64 id)
{
    return QChar(char16_t(u'a' + id - 1));
}

// A page's tree written as "H(V(a,c),V(b,d))": H side by side, V one above the other; the
// sessions are named by the letter their profile id counts to.
QString shapeOf(const SessionLayoutNode &node)
{
    // A leaf whose id is not above 0 adds an empty part, so it shows in the result as a gap, as in
    // "H(a,)", instead of vanishing.
    if (!node.isSplit())
        return node.profileId > 0 ? QString(letterOf(node.profileId)) : QString();
    QStringList parts;
    for (const SessionLayoutNode &child : node.children)
        parts << shapeOf(child);
    return QStringLiteral("%1(%2)")
            .arg(QChar(node.orientation == Qt::Horizontal ? u'H' : u'V'))
            .arg(parts.join(u','));
}

// Reads the notation shapeOf writes, one node per call. The position is shared by all levels and
// stands just past the node on return. In "H(a,V(b,c))" the outer call skips the bracket, gets a
// back with the position on the comma, steps over it and leaves V(b,c) to the next call. The text
// must be well formed, since the closing bracket is awaited without a look at the end.
SessionLayoutNode nodeFrom(QStringView text, qsizetype &at)
{
    SessionLayoutNode node;
    const QChar head = text.at(at++);
    if (head != u'H' && head != u'V') {
        node.profileId = head.unicode() - u'a' + 1;
        return node;
    }
    node.orientation = head == u'H' ? Qt::Horizontal : Qt::Vertical;
    ++at; // (
    while (text.at(at) != u')') {
        node.children << nodeFrom(text, at);
        if (text.at(at) == u',')
            ++at;
    }
    // Past the closing bracket, so the caller finds its own comma or bracket next.
    ++at;
    return node;
}

// Fills in orientations, children and ids only. The sizes stay at their default, so a layout read
// this way asks for no particular shares.
SessionLayoutNode nodeFrom(const QString &shape)
{
    qsizetype at = 0;
    return nodeFrom(shape, at);
}

// The program on the other side is told the terminal's size. Panes may still be settling as
// the banners of the sessions beside them change, so it asks again while the answer is not
// the size of the moment.
bool remoteSeesTerminalSize(KodoTerm *terminal)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Earlier answers stay on the screen, so each attempt has a marker of its own and cannot
        // match an old one.
        const QString marker = QStringLiteral("size%1=").arg(attempt);
        SshSessionFixture::typeLine(terminal, QStringLiteral("echo %1$(stty size)").arg(marker));
        // The typed command is echoed as "size0=$(stty size)", which has no digit after the equals
        // sign. Only the printed answer, such as "size0=24 80", matches.
        const QRegularExpression answer(marker + QStringLiteral("(\\d+) (\\d+)"));
        // No answer within 20 seconds ends the check at once; a wrong size only leads to the next
        // of the five attempts.
        if (!QTest::qWaitFor([&] { return answer.match(terminal->screenText()).hasMatch(); },
                             20000))
            return false;
        const QRegularExpressionMatch size = answer.match(terminal->screenText());
        // stty size prints the rows first and the columns second.
        if (size.captured(1).toInt() == terminal->rows()
            && size.captured(2).toInt() == terminal->columns())
            return true;
    }
    return false;
}

// Passed to layoutNode() to name each leaf; the id it gives is what shapeOf turns into a letter.
qint64 idOf(const SessionTab *tab)
{
    return tab->profile().id;
}

// Splits of one part or none are what closing up must never leave behind.
bool everySplitHoldsTwo(const SessionSplitPage *page)
{
    // findChildren goes through all depths, so nested splitters are checked along with the outer
    // one. A page without splitters passes, as all_of holds for an empty list.
    const QList<QSplitter *> splitters = page->findChildren<QSplitter *>();
    return std::all_of(splitters.cbegin(), splitters.cend(),
                       [](const QSplitter *s) { return s->count() >= 2; });
}

// Looked up from the parent, because the mark lies in the pane around the session. Call it only
// for a session in a split: for a plain tab the search would start at the tab widget's page stack,
// where it could come upon the mark of another pane.
QLabel *markOf(const SessionTab *tab)
{
    return tab->parentWidget()->findChild<QLabel *>(QStringLiteral("broadcastMark"));
}

} // namespace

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
    void gridFromTheKeys_data();
    void gridFromTheKeys();
    void panesCloseUpAsSessionsLeave_data();
    void panesCloseUpAsSessionsLeave();
    void fromLayoutPlacesWhatThereIs_data();
    void fromLayoutPlacesWhatThereIs();
    void layoutKeepsShares();
    void terminalInNestedSplitGetsItsPaneSize();
    void remoteDesktopInNestedSplitGetsItsPaneSize();
    void paneHeaderShowsBroadcastMark();
    void broadcastToThisSplit();
    void paneCloseEndsItsSession();
    void tabDroppedOnPaneSplitsThere_data();
    void tabDroppedOnPaneSplitsThere();

private:
    // Text sessions named "a", "b"... with profile ids 1, 2...
    static QList<SessionTab *> openLettered(SessionWindow &window, int count);
    // Steps such as "a>b a_c": split a right with b, then a down with c.
    static void splitAsWritten(SessionWindow &window, const QList<SessionTab *> &tabs,
                               const QString &steps);
    // Null for any tab that is not a lone session, such as Profiles at index 0 or a split page.
    static SessionTab *tabAt(SessionWindow &window, int index)
    {
        return qobject_cast<SessionTab *>(window.tabWidget()->widget(index));
    }

    SshSessionFixture m_ssh;
};

// Each session is picked up as the current tab right after it is opened, so the last one is
// current on return. Ids and letters start at the same point in every call, which makes the tab
// for an id the list's entry at id - 1.
QList<SessionTab *> TestSplitView::openLettered(SessionWindow &window, int count)
{
    QList<SessionTab *> tabs;
    for (int i = 0; i < count; ++i) {
        Profile p = textProfile(QString(QChar(u'a' + i)));
        p.id = i + 1;
        window.openSession(p);
        tabs << qobject_cast<SessionTab *>(window.tabWidget()->currentWidget());
    }
    return tabs;
}

void TestSplitView::splitAsWritten(SessionWindow &window, const QList<SessionTab *> &tabs,
                                   const QString &steps)
{
    // A step is three characters: the session to split, the direction and the session to add.
    // "a_c" calls splitWith on entries 0 and 2 with Qt::Vertical; ">" stands for Qt::Horizontal.
    for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts))
        window.splitWith(tabs.at(step.at(0).unicode() - u'a'), tabs.at(step.at(2).unicode() - u'a'),
                         step.at(1) == u'>' ? Qt::Horizontal : Qt::Vertical);
}

void TestSplitView::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    // Cleared once for the whole class. There is no init() here, so a test should not count on
    // empty settings.
    QSettings().clear();
    QString error;
    // If the server does not start, this failure keeps QTest from running any of the test
    // functions.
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
    // A path through the menu: the submenu's title, then the entry, which carries the other
    // session's tab title.
    answerer.answerMenu(QStringLiteral("Split Right With/") + beta->tabTitle());
    window.showTabContextMenu(window.tabWidget()->tabBar()->tabRect(1).center());
    QVERIFY(answerer.waitUntilAnswered());
    // Profiles and three sessions made four tabs; now there are Profiles, the split and gamma.
    QTRY_COMPARE(window.tabWidget()->count(), 3);
    auto *page = qobject_cast<SessionSplitPage *>(window.tabWidget()->widget(1));
    QVERIFY(page);
    QCOMPARE(page->sessions(), (QList<SessionTab *> {alpha, beta}));
    QCOMPARE(window.tabWidget()->tabText(1), QStringLiteral("alpha | beta"));
    QCOMPARE(window.tabWidget()->currentWidget(), page);
    QCOMPARE(window.currentSession(), alpha);
    // Sessions in a split still count as the window's, so the number is that of sessions and not
    // of tabs.
    QCOMPARE(window.sessionTabs().size(), 3);
    // Both panes are on screen at once, side by side.
    QVERIFY(alpha->isVisible() && beta->isVisible());
    // Each session's own position is relative to its pane, so both are mapped to the window before
    // they are compared.
    QVERIFY(alpha->mapTo(&window, QPoint()).x() < beta->mapTo(&window, QPoint()).x());

    // gamma joins the page alpha is already in, so no second page is made and one more tab goes.
    window.splitWith(alpha, gamma, Qt::Horizontal);
    QCOMPARE(page->sessions().size(), 3);
    QCOMPARE(window.tabWidget()->count(), 2);

    window.backToTabs(beta);
    QCOMPARE(page->sessions(), (QList<SessionTab *> {alpha, gamma}));
    QCOMPARE(window.tabWidget()->currentWidget(), beta);
    // The last but one leaving dissolves the split.
    window.backToTabs(gamma);
    QVERIFY(window.splitPages().isEmpty());
    // Profiles and the three sessions again, with alpha where the page used to be.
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
    // Opening a session makes it current, which left two in front. The split takes the current
    // session and the tab after it, so one has to be chosen first.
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
    // With two panes the second press comes round to the first.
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
    // The terminal has to be connected before the split, so that the test shows a live session
    // being resized and not one starting at the smaller size.
    QTRY_COMPARE_WITH_TIMEOUT(ssh->state(), SessionState::Connected, 20000);
    window.openSession(textProfile(QStringLiteral("side")));
    KodoTerm *term = ssh->surface()->terminal();
    // Measured while the terminal has the whole page. Half of it must fall below two thirds: of
    // 120 columns about 60 remain, against a limit of 80.
    const int wide = term->columns();

    window.splitWith(ssh, tabAt(window, 2), Qt::Horizontal);
    QTRY_VERIFY(term->columns() < wide * 2 / 3);
    QCOMPARE(ssh->state(), SessionState::Connected);
    // The program on the other side sees the pane's size.
    SshSessionFixture::typeLine(term, QStringLiteral("echo size=$(stty size)"));
    // Rows come before columns, as stty size prints them. The echoed command has "$(" after the
    // equals sign and so cannot match.
    const QString expected = QStringLiteral("size=%1 %2").arg(term->rows()).arg(term->columns());
    QTRY_VERIFY_WITH_TIMEOUT(term->screenText().contains(expected), 20000);
}

void TestSplitView::gridFromTheKeys_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    // Mirrored, and read from the right: the keys take the same course.
    QTest::newRow("right to left") << Qt::RightToLeft;
}

void TestSplitView::gridFromTheKeys()
{
    QFETCH(Qt::LayoutDirection, direction);
    SessionWindow window;
    window.setLayoutDirection(direction);
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QList<SessionTab *> t = openLettered(window, 4);
    window.tabWidget()->setCurrentWidget(t[0]);
    const auto press = [&window](Qt::Key key) {
        QTest::keyClick(&window, key, Qt::ControlModifier | Qt::ShiftModifier);
    };
    // S splits to the right and D downward, each with the next tab. That puts b beside a and c
    // below a; O then moves on to b, and the last D puts d below b.
    press(Qt::Key_S);
    press(Qt::Key_D);
    QCOMPARE(window.currentSession(), t[0]);
    press(Qt::Key_O);
    QCOMPARE(window.currentSession(), t[1]);
    press(Qt::Key_D);

    auto *page = qobject_cast<SessionSplitPage *>(window.tabWidget()->currentWidget());
    QVERIFY(page);
    QCOMPARE(window.tabWidget()->count(), 2);
    const SessionLayoutNode node = page->layoutNode(idOf);
    QCOMPARE(shapeOf(node), QStringLiteral("H(V(a,c),V(b,d))"));
    // Each new pane took an equal share of its split.
    QCOMPARE(node.sizes.at(0), node.sizes.at(1));
    QCOMPARE(node.children.at(0).sizes.at(0), node.children.at(0).sizes.at(1));

    // Two rows of two, all on screen, of one size.
    const auto at = [&window](const SessionTab *tab) {
        return tab->mapTo(&window, QPoint());
    };
    // In the mirrored layout b lies to the left of a, so the difference in x is negative.
    // Multiplying by -1 lets one check serve both directions.
    const int ahead = direction == Qt::LeftToRight ? 1 : -1;
    // This waits for the layout to settle. The comparisons after it are made only once, so they
    // depend on it coming first.
    QTRY_VERIFY(at(t[2]).y() > at(t[0]).y() + 100 && (at(t[1]).x() - at(t[0]).x()) * ahead > 100);
    QCOMPARE(at(t[1]).y(), at(t[0]).y());
    QCOMPARE(at(t[2]).x(), at(t[0]).x());
    QCOMPARE(at(t[3]), QPoint(at(t[1]).x(), at(t[2]).y()));
    for (const SessionTab *tab : t) {
        QVERIFY(tab->isVisible());
        // Two pixels of slack, since a width that is odd after the handle is taken off cannot be
        // halved evenly.
        QVERIFY(qAbs(tab->width() - t[0]->width()) <= 2);
        QVERIFY(qAbs(tab->height() - t[0]->height()) <= 2);
    }

    // Next Pane reads the grid row by row; splitting left the keyboard in b.
    QCOMPARE(window.currentSession(), t[1]);
    // b is second in the reading order a, b, c, d, so the course is c, d, then round to a and back
    // to b.
    for (const SessionTab *next : {t[2], t[3], t[0], t[1]}) {
        press(Qt::Key_O);
        QCOMPARE(window.currentSession(), next);
        // Its header, and only its, shows where the keyboard is.
        for (const SessionTab *tab : t)
            QCOMPARE(qobject_cast<SessionPane *>(tab->parentWidget())->isCurrent(), tab == next);
    }
}

void TestSplitView::panesCloseUpAsSessionsLeave_data()
{
    QTest::addColumn<QString>("steps");
    // "-x" back to tabs, "xc" closed, "mc" moved into other tabs.
    QTest::addColumn<QString>("leaving");
    QTest::addColumn<QString>("shape");
    const QString grid = QStringLiteral("a>b a_c b_d");
    // Once c is gone its column holds only a, so the column goes and a stands directly in the
    // outer row.
    QTest::newRow("back to tabs from a column") << grid << "-c"
                                                << "H(a,V(b,d))";
    QTest::newRow("closed in a column") << grid << "xd"
                                        << "H(V(a,c),b)";
    QTest::newRow("moved away from a column") << grid << "mb"
                                              << "H(V(a,c),d)";
    // With a and c both gone the outer row holds nothing but V(b,d), which becomes the root
    // itself.
    QTest::newRow("a whole column") << grid << "-a -c"
                                    << "V(b,d)";
    // The steps build H(a,V(b,H(c,d))). Without b the column holds only H(c,d), so the column
    // goes, and as both remaining splits run sideways they merge into one row of three.
    QTest::newRow("a split joins one of its kind") << "a>b b_c c>d"
                                                   << "-b"
                                                   << "H(a,c,d)";
    QTest::newRow("last but one") << "a>b a_c"
                                  << "-c -b"
                                  << "";
}

void TestSplitView::panesCloseUpAsSessionsLeave()
{
    QFETCH(QString, steps);
    QFETCH(QString, leaving);
    QFETCH(QString, shape);
    SessionWindow window;
    window.resize(1000, 700);
    window.show();
    // A plain tab widget that knows nothing of splits. Adding a session to it changes the
    // session's parent, so the page has to notice the loss by itself.
    QTabWidget elsewhere;
    const QList<SessionTab *> t = openLettered(window, 4);
    splitAsWritten(window, t, steps);
    QCOMPARE(window.splitPages().size(), 1);
    SessionSplitPage *page = window.splitPages().constFirst();

    for (const QString &step : leaving.split(u' ')) {
        SessionTab *tab = t.at(step.at(1).unicode() - u'a');
        if (step.at(0) == u'-') {
            window.backToTabs(tab);
            // Index 0 is Profiles and -1 means no tab at all, so above 0 the session has a tab of
            // its own.
            QVERIFY(window.tabWidget()->indexOf(tab) > 0);
        } else if (step.at(0) == u'x') {
            // Deleted directly, without a call to the window or the page, so the pane has to close
            // up from the deletion alone.
            delete tab;
        } else {
            elsewhere.addTab(tab, QStringLiteral("moved"));
        }
    }
    if (shape.isEmpty()) {
        QVERIFY(window.splitPages().isEmpty());
        // Profiles and all four sessions. d was never part of this split and kept its tab
        // throughout.
        QCOMPARE(window.tabWidget()->count(), 5);
        return;
    }
    QCOMPARE(shapeOf(page->layoutNode(idOf)), shape);
    // One splitter for each split of the shape, and no pane left empty.
    QTRY_COMPARE(page->findChildren<QSplitter *>().size(), shape.count(u'('));
    QVERIFY(everySplitHoldsTwo(page));
    // Strips the structure and leaves the sessions in order: "H(a,V(b,d))" becomes "abd", for
    // which the tab has to read "a | b | d".
    const QString letters = QString(shape).remove(QRegularExpression(QStringLiteral("[HV(),]")));
    QStringList names;
    for (QChar letter : letters)
        names << letter;
    QCOMPARE(window.tabWidget()->tabText(window.tabWidget()->indexOf(page)),
             names.join(QStringLiteral(" | ")));
}

void TestSplitView::fromLayoutPlacesWhatThereIs_data()
{
    QTest::addColumn<QString>("layout");
    // The letters of sessions that cannot be found, written together: "bc" means that both b and c
    // are gone.
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("shape");
    QTest::newRow("all there") << "H(V(a,c),V(b,d))"
                               << ""
                               << "H(V(a,c),V(b,d))";
    QTest::newRow("a column closes up") << "H(V(a,c),V(b,d))"
                                        << "c"
                                        << "H(a,V(b,d))";
    // Without b the column is left with H(c,d) alone, and that joins the outer row because it runs
    // the same way.
    QTest::newRow("a split joins one of its kind") << "H(a,V(b,H(c,d)))"
                                                   << "b"
                                                   << "H(a,c,d)";
    QTest::newRow("the outer split gives way") << "H(a,V(b,c))"
                                               << "a"
                                               << "V(b,c)";
    // The first leaf takes a. The second finds it already placed, so its column is left with b
    // alone and closes up.
    QTest::newRow("a session named twice") << "H(a,V(b,a))"
                                           << ""
                                           << "H(a,b)";
    QTest::newRow("one left is no split") << "H(a,V(b,c))"
                                          << "bc"
                                          << "";
}

void TestSplitView::fromLayoutPlacesWhatThereIs()
{
    QFETCH(QString, layout);
    QFETCH(QString, missing);
    QFETCH(QString, shape);
    SessionWindow window;
    const QList<SessionTab *> t = openLettered(window, 4);
    QList<qint64> asked;
    // Notes each id asked for, then gives its tab, or null for a letter listed in missing.
    // fromLayout has to cope with that null.
    const auto sessionFor = [&](qint64 id) -> SessionTab * {
        asked << id;
        return missing.contains(letterOf(id)) ? nullptr : t.value(id - 1);
    };
    // Held here because the page is never added to a tab widget that would own it.
    std::unique_ptr<SessionSplitPage> page(
            SessionSplitPage::fromLayout(nodeFrom(layout), sessionFor));
    // Each leaf is asked for once, in the layout's order.
    QString order;
    // For "H(a,V(b,a))" this has to come to "aba": the second a is asked for too, although its
    // session is already placed.
    for (qint64 id : std::as_const(asked))
        order += letterOf(id);
    QCOMPARE(order, QString(layout).remove(QRegularExpression(QStringLiteral("[HV(),]"))));
    if (shape.isEmpty()) {
        QVERIFY(!page);
        // Nothing was moved: every session is still in its tab.
        for (const SessionTab *tab : t)
            QVERIFY(window.tabWidget()->indexOf(tab) > 0);
        return;
    }
    QVERIFY(page);
    QCOMPARE(shapeOf(page->layoutNode(idOf)), shape);
    QVERIFY(everySplitHoldsTwo(page.get()));
    // A session taken into the page has left the window's tabs, which is why its index is -1.
    for (const SessionTab *tab : page->sessions())
        QCOMPARE(window.tabWidget()->indexOf(tab), -1);
}

void TestSplitView::layoutKeepsShares()
{
    SessionWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QList<SessionTab *> t = openLettered(window, 4);
    splitAsWritten(window, t, QStringLiteral("a>b a_c b_d"));
    SessionSplitPage *page = window.splitPages().constFirst();
    // The outer splitter is the first item of the page's layout; the two columns are splitters
    // inside it.
    auto *outer = qobject_cast<QSplitter *>(page->layout()->itemAt(0)->widget());
    QVERIFY(outer);

    // The user drags the middle handle to the right.
    QSplitterHandle *handle = outer->handle(1);
    QTRY_VERIFY(handle->isVisible());
    const QPoint from = handle->rect().center();
    // The left column gains up to 250 pixels and the right one loses as many. From equal halves
    // that makes a difference of about 500, well over the 300 asked for below.
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(250, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(250, 0));
    QTRY_VERIFY(t[0]->width() > t[1]->width() + 300);
    const SessionLayoutNode node = page->layoutNode(idOf);
    QCOMPARE(shapeOf(node), QStringLiteral("H(V(a,c),V(b,d))"));
    QVERIFY(node.sizes.at(0) > node.sizes.at(1) + 300);
    // Noted while the page is still whole, for it is emptied next.
    const QSize pageSize = page->size();

    // A widget has one parent at a time, so the old page gives up all its sessions before a new
    // one is built from the same tabs.
    for (SessionTab *tab : t)
        page->takeSession(tab);
    const auto sessionFor = [&t](qint64 id) {
        return t.value(id - 1);
    };
    std::unique_ptr<SessionSplitPage> again(SessionSplitPage::fromLayout(node, sessionFor));
    QVERIFY(again);
    // Before it is ever shown the page already tells the shares it was given...
    QCOMPARE(again->layoutNode(idOf), node);
    // The stored sizes are compared exactly further down, so the new page gets the size the old
    // one had.
    again->resize(pageSize);
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    // ...and shows them.
    QTRY_VERIFY(t[0]->width() > t[1]->width() + 300);
    // a and c stand in one column, so they have to share its width.
    QVERIFY(qAbs(t[0]->width() - t[2]->width()) <= 2);
    QCOMPARE(again->layoutNode(idOf), node);

    // A session that is not there any more leaves its column to the one beside it.
    for (SessionTab *tab : t)
        again->takeSession(tab);
    const auto withoutC = [&t](qint64 id) {
        return id == 3 ? nullptr : t.value(id - 1);
    };
    std::unique_ptr<SessionSplitPage> less(SessionSplitPage::fromLayout(node, withoutC));
    QVERIFY(less);
    const SessionLayoutNode kept = less->layoutNode(idOf);
    QCOMPARE(shapeOf(kept), QStringLiteral("H(a,V(b,d))"));
    // The outer shares belong to the columns: a alone gets what V(a,c) had, and nothing is divided
    // anew.
    QCOMPARE(kept.sizes, node.sizes);
    QCOMPARE(kept.children.at(1).sizes, node.children.at(1).sizes);
}

void TestSplitView::terminalInNestedSplitGetsItsPaneSize()
{
    SessionWindow window;
    window.resize(1200, 800);
    window.show();
    Profile profile = m_ssh.profile(QStringLiteral("d"));
    // This session is opened first, yet it is to appear as d. openLettered then hands out 1 to 3,
    // so no id occurs twice.
    profile.id = 4;
    SessionTab *ssh = SshSessionFixture::openConnected(window, profile);
    QVERIFY(ssh);
    KodoTerm *term = ssh->surface()->terminal();
    QTRY_VERIFY(term->columns() > 0);
    // Taken while the terminal fills a whole page, as the measure for the quarter it gets later.
    const int wide = term->columns();
    const int tall = term->rows();
    const QList<SessionTab *> t = openLettered(window, 3);
    window.splitWith(t[0], t[1], Qt::Horizontal);
    window.splitWith(t[0], t[2], Qt::Vertical);
    window.splitWith(t[1], ssh, Qt::Vertical);
    QCOMPARE(shapeOf(window.splitPages().constFirst()->layoutNode(idOf)),
             QStringLiteral("H(V(a,c),V(b,d))"));

    // The terminal in the lower right quarter is about half as wide and less than half as tall
    // (the text panes above it keep their smallest height).
    QTRY_VERIFY(term->columns() < wide * 2 / 3 && term->rows() < tall * 2 / 3);
    // The lower bounds catch a terminal squeezed to almost nothing. From 150 columns and 50 rows
    // the two checks together admit 51 to 99 columns and 13 to 32 rows.
    QVERIFY(term->columns() > wide / 3 && term->rows() > tall / 4);
    QCOMPARE(ssh->state(), SessionState::Connected);
    QVERIFY(remoteSeesTerminalSize(term));
}

void TestSplitView::remoteDesktopInNestedSplitGetsItsPaneSize()
{
    // Declared before the server and so destroyed after it, which keeps the certificate and key
    // files in place while the server runs.
    QTemporaryDir material;
    QString certificate, key, error;
    QVERIFY2(RdpTestServer::makeCertificate(material.path(), QStringLiteral("server"), &certificate,
                                            &key, &error),
             qPrintable(error));
    RdpTestServer server;
    QVERIFY2(server.start({QStringLiteral("--security"), QStringLiteral("tls"),
                           QStringLiteral("--cert"), certificate, QStringLiteral("--key"), key,
                           QStringLiteral("--fps"), QStringLiteral("2")}),
             qPrintable(server.errorString()));
    SessionWindow window;
    window.resize(1600, 1000);
    window.show();
    Profile profile;
    profile.name = QStringLiteral("desk");
    profile.protocol = QStringLiteral("RDP");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = server.port();
    profile.username = QStringLiteral("tester");
    profile.rdpSecurityMode = QStringLiteral("TLS");
    window.openSession(profile);
    auto *desk = qobject_cast<SessionTab *>(window.tabWidget()->currentWidget());
    auto *bar = desk->findChild<CredentialBar *>();
    QVERIFY(bar);
    // The profile is given no password, so the session stops to ask for one. The field is filled
    // only once that prompt is up.
    QTRY_VERIFY(bar->isPromptPending());
    bar->passwordField()->setText(QStringLiteral("secret"));
    bar->connectButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(desk->state(), SessionState::Connected, 20000);
    // The client's state is not enough here: the server has to report the desktop as active before
    // the pane changes size.
    QVERIFY(server.waitForEvent(QRegularExpression(QStringLiteral("^ACTIVATED "))));

    const QList<SessionTab *> t = openLettered(window, 2);
    // desk is split twice, with a to its right and then b below it, which leaves it the upper left
    // quarter.
    window.splitWith(desk, t[0], Qt::Horizontal);
    window.splitWith(desk, t[1], Qt::Vertical);
    auto *display = desk->findChild<RdpDisplayWidget *>();
    QVERIFY(display);
    // Half of the 1600 pixel window, so the display has really shrunk before the sizes are
    // compared.
    QTRY_VERIFY(display->width() < 800);
    // The server is asked for the pane's size, as far as a desktop may shrink.
    const QRegularExpression layout(QStringLiteral("^DISP_MONITOR .* width=(\\d+) height=(\\d+)"));
    // Several requests may arrive while the layout settles, so the last one counts. With none yet
    // it returns an invalid size, which pane() can never equal.
    const auto asked = [&] {
        const QStringList lines = server.eventsMatching(layout);
        if (lines.isEmpty())
            return QSize();
        const QRegularExpressionMatch size = layout.match(lines.constLast());
        return QSize(size.captured(1).toInt(), size.captured(2).toInt());
    };
    const auto pane = [display] {
        // The smallest desktop is 640 by 360, and clearing the lowest bit makes the width even. A
        // display of 701 by 300 is expected as 700 by 360.
        return QSize(qMax(640, display->width()) & ~1, qMax(360, display->height()));
    };
    // Both sides are worked out anew on each try, so a pane that still changes size meanwhile does
    // no harm.
    QTRY_COMPARE_WITH_TIMEOUT(asked(), pane(), 10000);
    QCOMPARE(desk->state(), SessionState::Connected);
}

void TestSplitView::paneHeaderShowsBroadcastMark()
{
    SessionWindow window;
    window.resize(1000, 700);
    window.show();
    SessionTab *one
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("one")));
    SessionTab *two
            = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("two")));
    QVERIFY(one && two);
    // The session that must stay unmarked, to set against the two terminals.
    SessionTab *text = openLettered(window, 1).constFirst();
    QAction *toAll = nullptr;
    // Found by its full text, ampersand included, so a changed label ends in the QVERIFY below and
    // not in a null pointer being used.
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text() == QStringLiteral("&Broadcast Input to All Terminals"))
            toAll = action;
    QVERIFY(toAll);

    // Marked as tabs, then split: the marks move into the panes' headers.
    toAll->trigger();
    QVERIFY(!window.tabWidget()->tabIcon(window.tabWidget()->indexOf(one)).isNull());
    window.splitWith(one, two, Qt::Horizontal);
    window.splitWith(two, text, Qt::Vertical);
    SessionSplitPage *page = window.splitPages().constFirst();
    QTRY_VERIFY(markOf(one)->isVisibleTo(page));
    QTRY_VERIFY(markOf(two)->isVisibleTo(page));
    QVERIFY(!markOf(text)->isVisibleTo(page));
    QVERIFY(page->isSessionMarked(one) && !page->isSessionMarked(text));
    QCOMPARE(markOf(one)->toolTip(), QStringLiteral("Receives broadcast input."));
    // The same picture as on a tab.
    QCOMPARE(markOf(one)->pixmap().toImage(), broadcastMark().pixmap(16, 16).toImage());

    // Back in a tab of its own, the session shows its mark there.
    window.backToTabs(two);
    QTRY_VERIFY(!window.tabWidget()->tabIcon(window.tabWidget()->indexOf(two)).isNull());
    // two is now the tab in front and hides the page, so isVisible() would be false.
    // isVisibleTo(page) asks only about the widgets between the mark and the page.
    QVERIFY(markOf(one)->isVisibleTo(page));

    // The action is a switch: this second trigger ends the broadcast, and the marks have to go
    // from panes and tabs alike.
    toAll->trigger();
    QTRY_VERIFY(!markOf(one)->isVisibleTo(page));
    QVERIFY(window.tabWidget()->tabIcon(window.tabWidget()->indexOf(two)).isNull());
    // The window may go while it broadcasts.
    toAll->trigger();
    QVERIFY(markOf(one)->isVisibleTo(page));
}

void TestSplitView::paneCloseEndsItsSession()
{
    SessionWindow window;
    window.resize(1000, 700);
    window.show();
    SessionTab *ssh = SshSessionFixture::openConnected(window, m_ssh.profile(QStringLiteral("c")));
    QVERIFY(ssh);
    const QList<SessionTab *> t = openLettered(window, 2);
    window.splitWith(t[0], t[1], Qt::Horizontal);
    window.splitWith(t[0], ssh, Qt::Vertical);
    SessionSplitPage *page = window.splitPages().constFirst();
    // Searched from the session's parent, as the button belongs to the pane around it. Null if no
    // button has this text.
    const auto closeButton = [](const SessionTab *tab) -> QToolButton * {
        for (QToolButton *button : tab->parentWidget()->findChildren<QToolButton *>())
            if (button->text() == QStringLiteral("Close"))
                return button;
        return nullptr;
    };

    // A live session asks first; refused, it goes on where it was.
    ModalAnswerer answerer;
    // Armed before the click, because the question is asked inside click(), which does not return
    // until it is answered.
    answerer.answerMessageBox(QMessageBox::No);
    QVERIFY(closeButton(ssh));
    closeButton(ssh)->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Close Session")});
    QCOMPARE(page->sessions().size(), 3);
    QCOMPARE(ssh->state(), SessionState::Connected);

    answerer.answerMessageBox(QMessageBox::Yes);
    // Turns null when the session is really deleted, which is what the wait below needs. After
    // that ssh points to nothing and must not be used again.
    const QPointer<SessionTab> closed = ssh;
    closeButton(ssh)->click();
    QVERIFY(answerer.waitUntilAnswered());
    QTRY_VERIFY(!closed);
    QCOMPARE(page->sessions(), (QList<SessionTab *> {t[0], t[1]}));
    QVERIFY(everySplitHoldsTwo(page));
    QCOMPARE(window.tabWidget()->currentWidget(), page);

    // The last but one closing dissolves the split; the one left is shown in its place.
    const QPointer<SessionTab> second = t[1];
    // No answer is armed here: a text session has to close without asking.
    closeButton(t[1])->click();
    QTRY_VERIFY(!second);
    QVERIFY(window.splitPages().isEmpty());
    QCOMPARE(window.tabWidget()->currentWidget(), t[0]);
    QCOMPARE(window.tabWidget()->count(), 2);
}

void TestSplitView::tabDroppedOnPaneSplitsThere_data()
{
    // The drop point as a fraction of the width and height of a's pane, counted from its top left
    // corner.
    QTest::addColumn<QPointF>("where");
    QTest::addColumn<bool>("fromOtherWindow");
    QTest::addColumn<QString>("shape");
    // To the right of a means directly after it in the same row, so c lands between a and b.
    QTest::newRow("right half") << QPointF(0.8, 0.3) << false << "H(a,c,b)";
    QTest::newRow("bottom half") << QPointF(0.3, 0.8) << false << "H(V(a,c),b)";
    // This point lies in the right half and the lower half at once. It is 0.1 from the bottom and
    // 0.4 from the right edge, so the bottom wins.
    QTest::newRow("lower right, nearer the bottom") << QPointF(0.6, 0.9) << false << "H(V(a,c),b)";
    QTest::newRow("top left takes nothing") << QPointF(0.2, 0.2) << false << "H(a,b)";
    QTest::newRow("from another window") << QPointF(0.3, 0.8) << true << "H(V(a,c),b)";
    // A whole split has no one place beside a pane.
    QTest::newRow("a split's tab takes nothing") << QPointF(0.8, 0.3) << false << "";
}

void TestSplitView::tabDroppedOnPaneSplitsThere()
{
    QFETCH(QPointF, where);
    QFETCH(bool, fromOtherWindow);
    QFETCH(QString, shape);
    SessionWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // a and b form the split dropped on, d and e a second one, and c stays a tab between them. The
    // window's tabs are then Profiles, a | b, c and d | e.
    const QList<SessionTab *> t = openLettered(window, 5);
    splitAsWritten(window, t, QStringLiteral("a>b d>e"));
    SessionSplitPage *page = window.splitPages().constFirst();
    // The row without a shape drags the whole second split; all others drag c.
    QWidget *dragged
            = shape.isEmpty() ? static_cast<QWidget *>(window.splitPages().constLast()) : t[2];
    if (fromOtherWindow) {
        window.moveToNewWindow(t[2]);
        QTRY_COMPARE(window.detachedWindows().size(), 1);
    }
    // The pane has to be in front and laid out, because the drop point is worked out from its size
    // and the widget under it is looked up.
    window.tabWidget()->setCurrentWidget(page);
    QWidget *pane = t[0]->parentWidget();
    QTRY_VERIFY(pane->isVisible() && pane->width() > 200);

    // Delivered as the toolkit does, to the deepest widget under the point that takes drops:
    // over a text session that is its text view.
    const QPoint inPane(int(pane->width() * where.x()), int(pane->height() * where.y()));
    QWidget *target = pane->childAt(inPane);
    while (target && !target->acceptDrops())
        target = target->parentWidget();
    QVERIFY(target);
    // Drag events carry positions relative to the widget that receives them, which may lie deep
    // inside the pane.
    const QPoint at = target->mapFrom(pane, inPane);
    // The three events only point to this data, so it has to outlive the last of them.
    const std::unique_ptr<QMimeData> data(SessionTabRegistry::mimeData(dragged));
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Entering is accepted, here or by the tab widget around, so that the moves arrive.
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    // False for two rows: the dragged split, and the top left corner, whose expected shape is the
    // unchanged H(a,b).
    const bool takes = !shape.isEmpty() && shape != QStringLiteral("H(a,b)");
    QCOMPARE(move.isAccepted(), takes);
    // The half it would go to is tinted.
    QWidget *hint = pane->findChild<QWidget *>(QStringLiteral("dropHint"));
    QVERIFY(hint);
    QCOMPARE(hint->isVisible(), takes);
    QVERIFY(!takes || hint->geometry().contains(inPane));
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCOMPARE(drop.isAccepted(), takes);
    QVERIFY(!hint->isVisible());

    // The move may be carried out only after the drop event has returned, so the shape is polled
    // for.
    QTRY_COMPARE(shapeOf(page->layoutNode(idOf)),
                 shape.isEmpty() ? QStringLiteral("H(a,b)") : shape);
    if (takes) {
        // c was the only session moved to the other window, so that window has to close once c has
        // left it. In the other rows the list was empty from the start.
        QTRY_VERIFY(window.detachedWindows().isEmpty());
        QCOMPARE(window.tabWidget()->indexOf(t[2]), -1);
    } else {
        // c is still at index 2, between the two splits, so a refused drop has moved nothing.
        QCOMPARE(window.tabWidget()->indexOf(t[2]), 2);
        QCOMPARE(window.splitPages().size(), 2);
    }
}

void TestSplitView::broadcastToThisSplit()
{
    SessionWindow window;
    window.resize(1000, 700);
    window.show();
    QList<SessionTab *> tabs;
    for (const QString &name : {"one", "two", "three"})
        tabs << SshSessionFixture::openConnected(window, m_ssh.profile(name));
    // openConnected gives null for a session that did not connect, so one look at the list covers
    // all three.
    QVERIFY(!tabs.contains(nullptr));
    QAction *toSplit = nullptr;
    for (QAction *action : window.workspace()->menu()->actions())
        if (action->text() == QStringLiteral("Broadcast Input to T&his Split"))
            toSplit = action;
    QVERIFY(toSplit);
    // Emitted by hand in place of opening the menu, so that its entries are brought up to date.
    // Without a split the action has to be disabled.
    Q_EMIT window.workspace()->menu()->aboutToShow();
    QVERIFY(!toSplit->isEnabled());

    window.splitWith(tabs[0], tabs[1], Qt::Horizontal);
    // "This split" is the one the current session is in, so the keyboard is put into one of its
    // panes first.
    window.splitPages().constFirst()->focusSession(tabs[1]);
    Q_EMIT window.workspace()->menu()->aboutToShow();
    QVERIFY(toSplit->isEnabled());
    toSplit->trigger();
    // The panes' terminals, and not the tab beside the split.
    const QList<KodoTerm *> members = window.workspace()->broadcast()->terminals();
    QCOMPARE(members.size(), 2);
    QVERIFY(members.contains(tabs[0]->surface()->terminal()));
    QVERIFY(members.contains(tabs[1]->surface()->terminal()));
}

QTEST_MAIN(TestSplitView)
#include "tst_splitview.moc"
