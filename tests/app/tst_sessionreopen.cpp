/*
 * Closes one session window and builds another, then compares the tabs and splits of both. Each
 * test gets its own data folder and cleared settings from init(), so that stored profiles and
 * remembered sessions pass only between windows of the same test. Profiles are stored first and
 * carry their new id into the session, since the layout refers to profiles by id. shownTabs()
 * turns a layout into short text, which lets a whole window be compared in one line.
 */
#include "ProfileRepository.h"
#include "SessionLayout.h"
#include "SessionSplitPage.h"
#include "SessionTab.h"
#include "SessionWindow.h"
#include "SshSessionFixture.h"
#include "TextProfile.h"
#include "WindowSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// The sessions of the last quit opened again at start, when the user chose so: the same tabs and
// splits of stored profiles, connecting anew, and nothing at all otherwise.
class TestSessionReopen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void reopensTabsAndSplitsOfTheLastQuit();
    void opensNothingElse_data();
    void opensNothingElse();
    void sessionsNoSplitTakesKeepTheirTabs();

private:
    // Returns the new id, or -1 when the profile could not be stored. The caller has to put the id
    // into its own Profile, since this one is a copy.
    qint64 store(Profile profile);
    // What the window shows, by profile name: "a", "(b|c)" for a split side by side, "[b/c]" for
    // one above the other.
    static QStringList shownTabs(const SessionWindow &window);

    SshSessionFixture m_ssh;
    std::unique_ptr<QTemporaryDir> m_dataHome;
};

qint64 TestSessionReopen::store(Profile profile)
{
    ProfileRepository repository(QStringLiteral("reopen-test"));
    const std::optional<Profile> stored = repository.createProfile(profile);
    return stored ? stored->id : -1;
}

QStringList TestSessionReopen::shownTabs(const SessionWindow &window)
{
    // A lambda that calls itself needs a named type, hence std::function. A split side by side
    // whose first pane is itself split into a above c, with b as the second, comes out as
    // "([a/c]|b)".
    const std::function<QString(const SessionLayoutNode &, const QHash<qint64, QString> &)> describe
            = [&describe](const SessionLayoutNode &node, const QHash<qint64, QString> &names) {
                  if (!node.isSplit())
                      return names.value(node.profileId, QStringLiteral("?"));
                  QStringList parts;
                  for (const SessionLayoutNode &child : node.children)
                      parts << describe(child, names);
                  return node.orientation == Qt::Horizontal
                          ? QLatin1Char('(') + parts.join(QLatin1Char('|')) + QLatin1Char(')')
                          : QLatin1Char('[') + parts.join(QLatin1Char('/')) + QLatin1Char(']');
              };
    // The names come from the open sessions, not from the repository; an id that no open session
    // has shows as "?".
    QHash<qint64, QString> names;
    for (const SessionTab *tab : window.sessionTabs())
        names.insert(tab->profile().id, tab->profile().name);
    QStringList shown;
    for (const SessionLayoutNode &tab : window.sessionLayout().tabs)
        shown << describe(tab, names);
    return shown;
}

void TestSessionReopen::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QString error;
    QVERIFY2(m_ssh.start(&error), qPrintable(error));
}

void TestSessionReopen::cleanupTestCase()
{
    m_ssh.stop();
}

void TestSessionReopen::init()
{
    // The new folder is made before the old one is deleted, so two tests never share a path.
    m_dataHome = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataHome->isValid());
    // Must be set before a test opens a repository or a window, so that both use the fresh folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome->path()));
    QSettings().clear();
    // The live SSH session would be asked about at every quit.
    WindowSettings::setConfirmQuit(false);
}

void TestSessionReopen::reopensTabsAndSplitsOfTheLastQuit()
{
    Profile web = m_ssh.profile(QStringLiteral("web01"));
    // The session must be opened with the stored id, or the layout has nothing to bring it back
    // by.
    web.id = store(web);
    QList<Profile> text;
    for (const QString &name : {"a", "b", "c", "d"}) {
        Profile p = textProfile(name);
        p.id = store(p);
        text << p;
    }
    WindowSettings::setReopenSessions(true);
    int wrapperRunsBefore = 0;
    {
        // The inner block destroys this window before the next one is built, so the second can
        // only show what was remembered.
        SessionWindow window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(SshSessionFixture::openConnected(window, web));
        // Counted once web01 is connected, so the one run more at the end belongs to the reopened
        // session.
        wrapperRunsBefore = int(m_ssh.server().invocations().size());
        QList<SessionTab *> tabs;
        for (const Profile &p : std::as_const(text)) {
            window.openSession(p);
            tabs << window.currentSession();
        }
        window.openSession(textProfile(QStringLiteral("typed, never stored")));
        // First a and b stand side by side. Splitting a with c then divides only a's half, which
        // gives "([a/c]|b)".
        window.splitWith(tabs[0], tabs[1], Qt::Horizontal);
        window.splitWith(tabs[0], tabs[2], Qt::Vertical);
        // The typed session has no stored profile to come back as.
        QCOMPARE(shownTabs(window), (QStringList {"web01", "([a/c]|b)", "d"}));
        // web01, the four text sessions and the typed one: the window has six sessions although
        // its layout names five.
        QCOMPARE(window.sessionTabs().size(), 6);
        // Index 0 is the Profiles tab and 1 is web01, so 2 is the page with the split. It is
        // neither the first nor the last tab, so finding it current again is no accident.
        window.tabWidget()->setCurrentIndex(2);
        QVERIFY(window.close());
    }

    SessionWindow again;
    again.resize(1000, 700);
    again.show();
    QCOMPARE(shownTabs(again), (QStringList {"web01", "([a/c]|b)", "d"}));
    QCOMPARE(again.tabWidget()->currentIndex(), 2);
    // Connected anew, through ssh once more.
    auto *reopened = qobject_cast<SessionTab *>(again.tabWidget()->widget(1));
    QVERIFY(reopened);
    QTRY_COMPARE_WITH_TIMEOUT(reopened->state(), SessionState::Connected, 20000);
    QCOMPARE(int(m_ssh.server().invocations().size()), wrapperRunsBefore + 1);
}

void TestSessionReopen::opensNothingElse_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("as chosen") << "none" << QStringList {"[a/b]"};
    QTest::addRow("choice undone since") << "choice off" << QStringList {};
    // Turning the choice off forgets the remembered sessions, so turning it on again has nothing
    // to open.
    QTest::addRow("choice undone and made again") << "choice off and on" << QStringList {};
    QTest::addRow("another profile store") << "other store" << QStringList {};
    // With b gone the split has one pane left, and a comes back as a plain tab.
    QTest::addRow("a profile deleted since") << "delete b" << QStringList {"a"};
}

void TestSessionReopen::opensNothingElse()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    WindowSettings::setReopenSessions(true);
    const qint64 a = store(textProfile(QStringLiteral("a")));
    Profile b = textProfile(QStringLiteral("b"));
    b.id = store(b);
    {
        SessionWindow window;
        window.openSession(ProfileRepository(QStringLiteral("reopen-test")).findProfile(a).value());
        SessionTab *first = window.currentSession();
        window.openSession(b);
        window.splitWith(first, window.currentSession(), Qt::Vertical);
        QVERIFY(window.close());
    }
    // Matches both rows that begin with "choice off"; the next condition picks out the one that
    // turns the choice on again.
    if (change.startsWith(QLatin1String("choice off")))
        WindowSettings::setReopenSessions(false);
    if (change == QLatin1String("choice off and on"))
        WindowSettings::setReopenSessions(true);
    // Declared outside the condition so that the folder lasts as long as the second window needs
    // it.
    QTemporaryDir otherHome;
    if (change == QLatin1String("other store"))
        qputenv("XDG_DATA_HOME", QFile::encodeName(otherHome.path()));
    if (change == QLatin1String("delete b"))
        QVERIFY(ProfileRepository(QStringLiteral("reopen-test")).deleteProfile(b.id));

    // No event loop runs before the comparison, so the sessions must be open as soon as the window
    // is constructed.
    SessionWindow again;
    QCOMPARE(shownTabs(again), expected);
}

void TestSessionReopen::sessionsNoSplitTakesKeepTheirTabs()
{
    SessionWindow window;
    QList<SessionTab *> opened;
    for (const QString &name : {"x", "y"}) {
        Profile p = textProfile(name);
        // Both sessions share the id 7, so the node's first child could mean either of them, and
        // its second child, 8, matches none.
        p.id = 7;
        window.openSession(p);
        opened << window.currentSession();
    }
    // The node names one of them only: one session makes no split, and both keep their tabs.
    SessionLayoutNode split;
    split.children = {SessionLayoutNode {7}, SessionLayoutNode {8}};
    // The first session given is what comes back when no split is made.
    QCOMPARE(window.arrangeSplit(split, opened), opened.constFirst());
    QCOMPARE(window.sessionTabs(), opened);
    QVERIFY(window.splitPages().isEmpty());
    // Index 0 is the Profiles tab, so the two sessions still stand where they were opened.
    QCOMPARE(window.tabWidget()->indexOf(opened[0]), 1);
    QCOMPARE(window.tabWidget()->indexOf(opened[1]), 2);
}

QTEST_MAIN(TestSessionReopen)
#include "tst_sessionreopen.moc"
