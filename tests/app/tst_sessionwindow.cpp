/*
 * Builds SessionWindow objects and checks, from outside, their frame, the exact text and order of
 * their menus, three stored preferences and the quit action. QSettings is the state the tests
 * share: initTestCase sets the names that decide which store it opens, and init empties that
 * store, so a window has to be built after the values it is meant to read. The preference tests go
 * both ways, writing keys before a window exists and reading them after one is destroyed. The last
 * test runs the real event loop and ends it through the menu.
 */
#include "SessionWindow.h"

#include <QApplication>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

class TestSessionWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void frame();
    void menus();
    void preferencesDefaults();
    void preferencesLoaded_data();
    void preferencesLoaded();
    void preferencesSaved();
    void quitEndsEventLoop();
};

// Flattens one menu in order, with "-" for a separator, so a comparison catches a moved entry as
// well as a changed one. Ampersands stay in, which pins the mnemonics too. A submenu counts only
// by its title; menus() looks into the Import one separately.
static QStringList entries(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

void TestSessionWindow::initTestCase()
{
    // Both names must be set before the first QSettings() is made, since they choose its store.
    // QTest runs initTestCase ahead of the first init().
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestSessionWindow::init()
{
    // QTest calls init() before each data row as well, so values written by one row of
    // preferencesLoaded do not reach the next.
    QSettings().clear();
}

void TestSessionWindow::frame()
{
    SessionWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune"));
    QCOMPARE(window.size(), QSize(1080, 760));
    QCOMPARE(window.centralWidget(), window.tabWidget());
    QCOMPARE(window.tabWidget()->count(), 1);
    QCOMPARE(window.tabWidget()->tabText(0), QStringLiteral("Profiles"));
    QVERIFY(window.tabWidget()->tabsClosable());
    // Both sides are looked at because the style decides on which side a tab's close button goes.
    QVERIFY(!window.tabWidget()->tabBar()->tabButton(0, QTabBar::RightSide));
    QVERIFY(!window.tabWidget()->tabBar()->tabButton(0, QTabBar::LeftSide));
    QCOMPARE(window.tabWidget()->tabBar()->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestSessionWindow::menus()
{
    SessionWindow window;
    const QList<QAction *> menus = window.menuBar()->actions();
    QCOMPARE(menus.size(), 4);
    QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE(entries(menus[0]->menu()),
             (QStringList {"&New Profile", "New &Folder", "-", "Quic&k Connect...",
                           "&Recent Connections", "-", "&Import", "&Export Profiles...", "-",
                           "Profile &Store...", "&Copy Local Profiles to Team Database...", "-",
                           "&Quit"}));
    // Separators are actions and count: New Profile is 0, the first separator 2, Quick Connect 3
    // and Import 6. An entry added above shifts these indexes.
    QMenu *importMenu = menus[0]->menu()->actions().at(6)->menu();
    QVERIFY(importMenu);
    QCOMPARE(entries(importMenu),
             (QStringList {"&Import Profiles...", "From &SSH Configuration...",
                           "From &RDP Files..."}));
    QCOMPARE(menus[0]->menu()->actions().at(3)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    // Terminals keep Ctrl+K for themselves.
    QCOMPARE(menus[0]->menu()->actions().at(3)->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    // The current tab's own entries; the Profiles tab has none.
    QCOMPARE(menus[1]->text(), QStringLiteral("&Session"));
    QCOMPARE(entries(menus[1]->menu()), (QStringList {"No Session in This Tab"}));
    QCOMPARE(menus[2]->text(), QStringLiteral("&Workspace"));
    QCOMPARE(entries(menus[2]->menu()),
             (QStringList {"&Broadcast Input to All Terminals",
                           "Broadcast Input to &Chosen Terminals...",
                           "Broadcast Input to T&his Split", "&Stop Broadcasting", "-",
                           "&Log New Sessions", "Raw Logs for &Replay", "Session Log &Folder...",
                           "&Open Session Log Folder", "-", "R&eopen my sessions at start", "-",
                           "Split Right With &Next Tab", "Split Down With Next &Tab", "Next &Pane",
                           "&Unsplit"}));
    QCOMPARE(menus[3]->text(), QStringLiteral("&Help"));
    QCOMPARE(entries(menus[3]->menu()), (QStringList {"User &Guide", "&About Kestrune"}));
}

void TestSessionWindow::preferencesDefaults()
{
    SessionWindow window;
    QCOMPARE(window.sessionPreferences().defaultTerminalTheme, QStringLiteral("Dark"));
    QCOMPARE(window.sessionPreferences().eventsPanelExpanded, false);
    QCOMPARE(window.sessionPreferences().terminalFontPointSize, 0);
}

void TestSessionWindow::preferencesLoaded_data()
{
    // The stored values are QVariant columns so that a row can write text where a bool or a number
    // belongs.
    QTest::addColumn<QVariant>("theme");
    QTest::addColumn<QVariant>("expanded");
    QTest::addColumn<QVariant>("fontSize");
    QTest::addColumn<QString>("expectedTheme");
    QTest::addColumn<bool>("expectedExpanded");
    QTest::addColumn<int>("expectedFontSize");
    QTest::newRow("stored") << QVariant("Solarized Dark") << QVariant(true) << QVariant(14)
                            << "Solarized Dark" << true << 14;
    QTest::newRow("blank theme") << QVariant("   ") << QVariant(false) << QVariant(0) << "Dark"
                                 << false << 0;
    // The blanks around the theme go, the text "true" counts as true, and "big", being no number,
    // gives 0.
    QTest::newRow("theme trimmed, text font size")
            << QVariant("  Light ") << QVariant("true") << QVariant("big") << "Light" << true << 0;
}

void TestSessionWindow::preferencesLoaded()
{
    QFETCH(QVariant, theme);
    QFETCH(QVariant, expanded);
    QFETCH(QVariant, fontSize);
    {
        // The scope ends the QSettings object, which writes out its changes, before the window is
        // built.
        QSettings settings;
        settings.setValue("session/defaultTerminalTheme", theme);
        settings.setValue("session/eventsPanelExpanded", expanded);
        settings.setValue("session/terminalFontPointSize", fontSize);
    }
    SessionWindow window;
    // QTEST compares with the named column of the current row, so the expected values need no
    // QFETCH.
    QTEST(window.sessionPreferences().defaultTerminalTheme, "expectedTheme");
    QTEST(window.sessionPreferences().eventsPanelExpanded, "expectedExpanded");
    QTEST(window.sessionPreferences().terminalFontPointSize, "expectedFontSize");
}

void TestSessionWindow::preferencesSaved()
{
    {
        SessionWindow window;
        window.saveSessionPreferences();
    }
    QSettings settings;
    QCOMPARE(settings.value("session/defaultTerminalTheme").toString(), QStringLiteral("Dark"));
    QCOMPARE(settings.value("session/eventsPanelExpanded").toBool(), false);
    QCOMPARE(settings.value("session/terminalFontPointSize").toInt(), 0);
}

void TestSessionWindow::quitEndsEventLoop()
{
    SessionWindow window;
    QAction *quit = window.menuBar()->actions()[0]->menu()->actions().last();
    QCOMPARE(quit->text(), QStringLiteral("&Quit"));
    // exec() blocks, so the trigger is queued first and runs once the loop is turning. Triggered
    // directly, it would come before there is a loop to end.
    QTimer::singleShot(0, quit, &QAction::trigger);
    QCOMPARE(QApplication::exec(), 0);
}

QTEST_MAIN(TestSessionWindow)
#include "tst_sessionwindow.moc"
