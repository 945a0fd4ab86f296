#include "SessionEventLog.h"
#include "SessionTab.h"
#include "SessionWindow.h"
#include "TextProfile.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

// The session tabs' labels, mouse habits and order, and the window's place across restarts.
// VNC tabs fail at once without a server; a failed session closes without a question.
class TestTabHabits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void duplicateNamesAreNumbered();
    void middleClickCloses();
    void draggingReordersBehindProfiles();
    void geometryRestoredAfterRestart_data();
    void geometryRestoredAfterRestart();
    void eventToolsShowWithTheirPanel();

private:
    static QStringList labels(SessionWindow &window);
    static void drag(QTabBar *bar, QPoint from, QPoint to);
};

// Reads the tabs afresh on every call, which lets QTRY_COMPARE evaluate it again until the states
// have settled. Index 0 is the Profiles tab, so the first session is at 1.
QStringList TestTabHabits::labels(SessionWindow &window)
{
    QStringList texts;
    for (int i = 0; i < window.tabWidget()->count(); ++i)
        texts << window.tabWidget()->tabText(i);
    return texts;
}

void TestTabHabits::drag(QTabBar *bar, QPoint from, QPoint to)
{
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(bar, from + (to - from) * i / steps, 10);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to, 10);
    // The tabs moved while the mouse did; the bar puts pinned tabs back in front in a call it
    // queues after each move (the slide that follows the release only paints).
    QCoreApplication::sendPostedEvents(bar, QEvent::MetaCall);
}

void TestTabHabits::initTestCase()
{
    // QSettings() without arguments finds its store by these two names, so they have to be set
    // before init() first clears it.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestTabHabits::init()
{
    QSettings().clear();
}

void TestTabHabits::duplicateNamesAreNumbered()
{
    SessionWindow window;
    window.openSession(textProfile(QStringLiteral("web-01")));
    window.openSession(textProfile(QStringLiteral("web-01")));
    window.openSession(textProfile(QStringLiteral("db")));
    window.openSession(textProfile(QStringLiteral("web-01")));
    // The labels keep their numbers as the states change.
    QTRY_COMPARE(labels(window),
                 QStringList({"Profiles", "web-01 (Failed)", "web-01 (2) (Failed)", "db (Failed)",
                              "web-01 (3) (Failed)"}));

    // A closed tab's number is the next one given.
    window.closeSessionTab(2);
    window.openSession(textProfile(QStringLiteral("web-01")));
    QTRY_COMPARE(labels(window).value(4), QStringLiteral("web-01 (2) (Failed)"));
    window.closeSessionTab(1);
    window.openSession(textProfile(QStringLiteral("web-01")));
    QTRY_COMPARE(labels(window),
                 QStringList({"Profiles", "db (Failed)", "web-01 (3) (Failed)",
                              "web-01 (2) (Failed)", "web-01 (Failed)"}));

    // Letter case makes another name.
    window.openSession(textProfile(QStringLiteral("WEB-01")));
    QTRY_COMPARE(labels(window).value(5), QStringLiteral("WEB-01 (Failed)"));
}

void TestTabHabits::middleClickCloses()
{
    SessionWindow window;
    window.resize(900, 600);
    window.openSession(textProfile(QStringLiteral("one")));
    window.openSession(textProfile(QStringLiteral("two")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTabBar *bar = window.tabWidget()->tabBar();
    QTRY_COMPARE(labels(window).value(2), QStringLiteral("two (Failed)"));

    QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(0).center());
    QCOMPARE(window.tabWidget()->count(), 3);
    QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(1).center());
    QCOMPARE(labels(window), QStringList({"Profiles", "two (Failed)"}));
    // Pressed on one tab and released on another is no click on either.
    QTest::mousePress(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(1).center());
    QTest::mouseRelease(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(0).center());
    QCOMPARE(window.tabWidget()->count(), 2);
}

void TestTabHabits::draggingReordersBehindProfiles()
{
    SessionWindow window;
    window.resize(900, 600);
    for (const QString &name : {"a", "b", "c"})
        window.openSession(textProfile(name));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTabBar *bar = window.tabWidget()->tabBar();
    QTRY_COMPARE(labels(window).value(3), QStringLiteral("c (Failed)"));
    QWidget *profiles = window.tabWidget()->widget(0);

    drag(bar, bar->tabRect(3).center(), bar->tabRect(1).center() - QPoint(5, 0));
    QCOMPARE(labels(window), QStringList({"Profiles", "c (Failed)", "a (Failed)", "b (Failed)"}));

    // Past the Profiles tab, up to the bar's very edge: the session tab lands behind it.
    drag(bar, bar->tabRect(2).center(), QPoint(1, bar->tabRect(0).center().y()));
    QCOMPARE(labels(window).value(0), QStringLiteral("Profiles"));
    QCOMPARE(window.tabWidget()->widget(0), profiles);
    QCOMPARE(labels(window).size(), 4);

    // The Profiles tab itself does not move, but is selected as usual.
    window.tabWidget()->setCurrentIndex(2);
    drag(bar, bar->tabRect(0).center(), bar->tabRect(3).center());
    QCOMPARE(window.tabWidget()->widget(0), profiles);
    QCOMPARE(window.tabWidget()->currentIndex(), 0);

    // Tabs and pages stay paired whatever moved.
    for (int i = 1; i < window.tabWidget()->count(); ++i) {
        auto *tab = qobject_cast<SessionTab *>(window.tabWidget()->widget(i));
        QVERIFY(tab);
        QVERIFY(labels(window).value(i).startsWith(tab->profile().name + QLatin1Char(' ')));
    }
}

void TestTabHabits::geometryRestoredAfterRestart_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("placed") << false;
    QTest::newRow("maximised") << true;
}

void TestTabHabits::geometryRestoredAfterRestart()
{
    QFETCH(bool, maximised);
    const QRect placed(QPoint(70, 50), QSize(820, 540));
    // Qt 6.8 moves and shrinks a restored window that does not fit its screen; ctest gives this
    // test a screen with room for it.
    QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().contains(placed),
             "the screen is too small for the placed window");
    {
        SessionWindow first;
        QCOMPARE(first.size(), QSize(1080, 760));
        first.setGeometry(placed);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        if (maximised) {
            first.showMaximized();
            QTRY_VERIFY(first.isMaximized());
        }
        QVERIFY(first.close());
    }
    SessionWindow second;
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QCOMPARE(second.isMaximized(), maximised);
    if (maximised) {
        // Leaving the maximised state goes back to where the window was before.
        second.showNormal();
        QTRY_VERIFY(!second.isMaximized());
    }
    QTRY_COMPARE(second.geometry(), placed);
}

void TestTabHabits::eventToolsShowWithTheirPanel()
{
    SessionWindow window;
    window.openSession(textProfile(QStringLiteral("one")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *log = window.tabWidget()->widget(1)->findChild<SessionEventLog *>();
    QVERIFY(log);
    const QList<QWidget *> tools {log->filterField(), log->severityBox(), log->exportButton(),
                                  log->clearButton()};
    const auto shown = [&tools] {
        QList<bool> visible;
        for (const QWidget *tool : tools)
            visible << tool->isVisible();
        return visible;
    };
    QVERIFY(log->toggleButton()->isVisible());
    QCOMPARE(shown(), QList<bool>(4, false));

    QTest::mouseClick(log->toggleButton(), Qt::LeftButton);
    QCOMPARE(shown(), QList<bool>(4, true));
    QVERIFY(log->eventsPanel()->isVisible());
    // A filter typed while open still applies after closing and opening again.
    QTest::keyClicks(log->filterField(), QStringLiteral("state"));
    QTest::mouseClick(log->toggleButton(), Qt::LeftButton);
    QCOMPARE(shown(), QList<bool>(4, false));
    qobject_cast<SessionTab *>(window.tabWidget()->widget(1))->setEventsPanelExpanded(true);
    QCOMPARE(shown(), QList<bool>(4, true));
    QCOMPARE(log->filterField()->text(), QStringLiteral("state"));

    // A new tab starts with the log closed, however the last one was left.
    window.openSession(textProfile(QStringLiteral("two")));
    auto *second = window.tabWidget()->widget(2)->findChild<SessionEventLog *>();
    QVERIFY(!second->filterField()->isVisible());
    QVERIFY(!second->eventsPanel()->isVisible());
}

QTEST_MAIN(TestTabHabits)
#include "tst_tabhabits.moc"
