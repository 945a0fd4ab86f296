/*
 * Runs parsed command lines through a SessionRequestHandler bound to a SessionWindow, then checks
 * the exit code, the reply message and the tabs that result. The first step redirects the data
 * directory to a temporary one and stores three profiles there, which later tests look up by name.
 * Where a request leads to modal dialogs, the answers are queued in a ModalAnswerer before the
 * handler is called, because the dialogs appear while an event loop runs inside the test.
 */
#include "ModalAnswerer.h"
#include "ProfileRepository.h"
#include "ProfileStoreChoice.h"
#include "SessionRequestHandler.h"
#include "SessionWindow.h"
#include "StoredProfileLookup.h"

#include <QInputDialog>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

CommandLineRequest parse(const QStringList &arguments)
{
    // The first list element takes the place of the program name, as in argv, so the tests write
    // just the arguments that follow it.
    return CommandLineRequest::parse(QStringList {QStringLiteral("kestrune")} + arguments,
                                     QStringLiteral("/"));
}

} // namespace

// Requests carried out in a real window, with stored profiles from a real database.
class TestSessionRequestHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void opensStoredProfilesByExactName();
    void refusesWholeRequestWhenOneNameFails_data();
    void refusesWholeRequestWhenOneNameFails();
    void storedNamesAreNotLookedUpLocallyWhileTheTeamStoreIsInUse();
    void requestFromOutsideRaisesTheWindow();
    void newProfileOpensTheDialog();
    void quickConnectKeepsBadInputAndOpensTheGoodOne();

private:
    // Has to outlive the tests: QTemporaryDir deletes the directory, with the stored profiles in
    // it, when it is destroyed.
    QTemporaryDir m_dataHome;
    void store(const QString &name, const QString &host);
};

void TestSessionRequestHandler::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    // On Linux, Qt builds the application data path from XDG_DATA_HOME and the organization and
    // application names, so these are set before store() opens a repository.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    // "Lab" is a prefix of "Lab backup", and % and _ are wildcards in an SQL LIKE pattern. A
    // lookup by prefix, substring or pattern could therefore give itself away on these names.
    store(QStringLiteral("Lab"), QStringLiteral("10.0.0.1"));
    store(QStringLiteral("Lab backup"), QStringLiteral("10.0.0.2"));
    store(QStringLiteral("50% off_"), QStringLiteral("10.0.0.5"));
}

// A failing QVERIFY2 returns from this helper alone. The caller goes on to its next line, but the
// failure is still recorded, and a failed initTestCase() keeps the tests from running.
void TestSessionRequestHandler::store(const QString &name, const QString &host)
{
    ProfileRepository repository(QStringLiteral("test"));
    QVERIFY2(repository.initError().isEmpty(), qPrintable(repository.initError()));
    Profile profile;
    profile.name = name;
    // VNC tabs start no program and reach no server.
    profile.protocol = QStringLiteral("VNC");
    profile.host = host;
    profile.port = 5900;
    QVERIFY2(repository.createProfile(profile), qPrintable(repository.lastError()));
}

void TestSessionRequestHandler::opensStoredProfilesByExactName()
{
    SessionWindow window;
    SessionRequestHandler handler(&window);
    QSignalSpy opened(&handler, &SessionRequestHandler::sessionOpened);
    const InstanceReply reply = handler.handle(
            parse({"--connect", "Lab", "-c", "50% off_", "rdp://me@127.0.0.1:3390"}));
    QCOMPARE(reply.exitCode, 0);
    // The Profiles tab plus three sessions gives 4, in the order of the command line. The labels
    // are read before the event loop runs again; after that a VNC tab would move on to its failed
    // state.
    QCOMPARE(window.tabWidget()->count(), 4);
    QCOMPARE(window.tabWidget()->tabText(1), QStringLiteral("Lab (Disconnected)"));
    QCOMPARE(window.tabWidget()->tabText(2), QStringLiteral("50% off_ (Disconnected)"));
    QCOMPARE(window.tabWidget()->tabText(3), QStringLiteral("me@127.0.0.1:3390 (Disconnected)"));
    // The signal comes once per session, with the tab's label as its first argument.
    QCOMPARE(opened.size(), 3);
    QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("Lab (Disconnected)"));
}

void TestSessionRequestHandler::refusesWholeRequestWhenOneNameFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown") << QStringList {"--connect", "Lab", "--connect", "Nope"}
                             << "No profile named \"Nope\".\n";
    // "backup" occurs within the stored "Lab backup", but is not the whole name. The RDP address
    // before it is good, so this row also covers an address that must not open beside a failed
    // name.
    QTest::newRow("only part of a name") << QStringList {"rdp://me@h", "--connect", "backup"}
                                         << "No profile named \"backup\".\n";
    QTest::newRow("other letter case")
            << QStringList {"--connect", "lab"} << "No profile named \"lab\".\n";
}

void TestSessionRequestHandler::refusesWholeRequestWhenOneNameFails()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    SessionWindow window;
    SessionRequestHandler handler(&window);
    const InstanceReply reply = handler.handle(parse(arguments));
    QCOMPARE(reply.exitCode, 2);
    QCOMPARE(reply.message, message);
    // Just the Profiles tab is left. "Lab" in the first row exists and still gets no tab, so a bad
    // name has to be found before the first session opens.
    QCOMPARE(window.tabWidget()->count(), 1);
}

void TestSessionRequestHandler::storedNamesAreNotLookedUpLocallyWhileTheTeamStoreIsInUse()
{
    ProfileStoreChoice team;
    team.kind = ProfileStoreChoice::Kind::Team;
    team.save();
    const StoredProfileLookup lookup = StoredProfileLookup::find({QStringLiteral("Lab")});
    // The saved choice outlasts the object and would steer the tests that follow. It is put back
    // before the first check, since a failing check returns at once and would skip this line.
    ProfileStoreChoice().save();
    QVERIFY(lookup.profiles.isEmpty());
    QCOMPARE(lookup.error,
             QStringLiteral("--connect reads only the local profile database, and "
                            "the Profiles tab shows the team database; open "
                            "\"Lab\" there."));
    // With the default choice back the same name is found, so the refusal above came from the
    // choice of store and not from a missing profile.
    QCOMPARE(StoredProfileLookup::find({QStringLiteral("Lab")}).profiles.size(), 1);
}

void TestSessionRequestHandler::requestFromOutsideRaisesTheWindow()
{
    SessionWindow window;
    window.showMinimized();
    SessionRequestHandler handler(&window);
    // handleArguments() takes the unparsed list, program name included. The user name "-x" begins
    // with a dash, so the request is refused and the window stays minimized.
    QCOMPARE(handler.handleArguments({"kestrune", "rdp://-x@h"}).exitCode, 2);
    QVERIFY(window.isMinimized());

    QCOMPARE(handler.handleArguments({"kestrune", "rdp://x@h"}).exitCode, 0);
    QVERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    // The new session sits behind the Profiles tab at index 0 and becomes the current tab.
    QCOMPARE(window.tabWidget()->currentIndex(), 1);
}

void TestSessionRequestHandler::newProfileOpensTheDialog()
{
    SessionWindow window;
    SessionRequestHandler handler(&window);
    ModalAnswerer answerer;
    QString title;
    answerer.answer([&title](QWidget *dialog) {
        title = dialog->windowTitle();
        dialog->close();
    });
    // The answer must not wait for the dialog.
    QCOMPARE(handler.handle(parse({"--new-profile"})).exitCode, 0);
    // The answer is still pending, so the dialog had not opened when handle() returned. It appears
    // once waitUntilAnswered() runs the event loop.
    QCOMPARE(answerer.pendingAnswers(), 1);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(title, QStringLiteral("New Profile"));
}

void TestSessionRequestHandler::quickConnectKeepsBadInputAndOpensTheGoodOne()
{
    SessionWindow window;
    SessionRequestHandler handler(&window);
    ModalAnswerer answerer;
    // Three answers are queued in the order the dialogs should come: the bad address, the message
    // box that refuses it, and the input dialog once more. An ssh command line would read a host
    // with a leading dash as an option.
    answerer.answerInputDialog(QStringLiteral("ssh://-oProxyCommand=x"));
    answerer.answerMessageBox();
    QString shownAgain;
    answerer.answer([&shownAgain](QWidget *widget) {
        auto *dialog = qobject_cast<QInputDialog *>(widget);
        // Returns from the lambda alone. shownAgain then stays empty and the comparison further
        // down fails as well.
        QVERIFY(dialog);
        shownAgain = dialog->textValue();
        dialog->setTextValue(QStringLiteral("ssh://a@127.0.0.1:1"));
        dialog->accept();
    });
    QCOMPARE(handler.handle(parse({"--quick-connect"})).exitCode, 0);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {"Quick Connect"});
    QVERIFY2(answerer.texts().value(0).contains(QStringLiteral("host must not begin")),
             qPrintable(answerer.texts().value(0)));
    QCOMPARE(shownAgain, QStringLiteral("ssh://-oProxyCommand=x"));
    // Accepting the dialog does not promise that the tab is there already, so the count is polled
    // while events are processed.
    QTRY_COMPARE(window.tabWidget()->count(), 2);
    // The comparison stops at the bracket because the state behind it depends on how far the
    // connection attempt has got.
    QVERIFY(window.tabWidget()->tabText(1).startsWith(QStringLiteral("a@127.0.0.1:1 (")));
}

QTEST_MAIN(TestSessionRequestHandler)
#include "tst_sessionrequesthandler.moc"
