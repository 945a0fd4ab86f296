/*
 * Drives the import preview and the new-profile dialog through ProfilesWindow. Each test registers
 * a lambda with ModalAnswerer first, then calls the window method that opens the dialog; the
 * lambda copies what the dialog shows into locals and presses a button, and the assertions run
 * after waitUntilAnswered(). Results are checked in the texts shown and in storedProfiles(), and
 * for ssh also by a real connection. The tests share one profile database, so those that store
 * profiles remove it at their end.
 */
#include "ImportPreviewDialog.h"
#include "ImportSource.h"
#include "ModalAnswerer.h"
#include "ProfileDialog.h"
#include "ProfilesTestSupport.h"
#include "ProfilesWindow.h"
#include "SshCommandLine.h"
#include "SshConfigParser.h"
#include "SshServer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace ProfilesTestSupport;

// What a new user already has comes in through the preview: an ssh configuration with an
// Include, a jump host and wildcard blocks, and two .rdp files; the host behind the jump host
// then connects through it, with two real sshd on loopback.
class TestInventoryImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sshConfigurationThroughPreviewAndJumpHost();
    void rdpFilesThroughPreview();
    void duplicateNameShownInTheDialog();
    void previewNamesTheCommandsOfTheConfiguration_data();
    void previewNamesTheCommandsOfTheConfiguration();

private:
    // The directory is created here because saving a grabbed image does not create missing
    // folders. The temporary path is the fallback when the variable is not set.
    static QString screenshotPath(const QString &name)
    {
        const QString dir = qEnvironmentVariable("KESTRUNE_TEST_HOME", QDir::tempPath());
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name;
    }
    // Flattens columns 0, 2 and 3 into one string per row, such as "target | target | Create", so
    // a whole row can be compared at once. If the table is missing the list stays empty and the
    // caller's comparison fails instead of a null pointer being used. Every row must have an item
    // in these three columns.
    static QStringList tableRows(QWidget *dialog)
    {
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("previewTable"));
        QStringList rows;
        for (int row = 0; table && row < table->rowCount(); ++row)
            rows << QStringLiteral("%1 | %2 | %3")
                            .arg(table->item(row, 0)->text(), table->item(row, 2)->text(),
                                 table->item(row, 3)->text());
        return rows;
    }
    // Creates the parent folders first, so nested paths such as .ssh/conf.d need no setup. A short
    // write counts as failure. The QFile closes on return, which flushes the content before ssh or
    // the parser reads it.
    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
};

void TestInventoryImport::initTestCase()
{
    setIdentity();
    // A default-constructed QSettings finds its store through the application's identity, so
    // setIdentity() has to run before this clear.
    QSettings().clear();
    removeDatabase();
}

void TestInventoryImport::sshConfigurationThroughPreviewAndJumpHost()
{
    SshServer jump;
    SshServer target;
    QString error;
    QVERIFY2(jump.start(&error), qPrintable(error));
    QVERIFY2(target.start(&error), qPrintable(error));
    // The configuration below sets BatchMode, under which ssh cannot ask about an unknown host
    // key. Both keys therefore have to be known before the connection is made.
    jump.trustHostKey();
    target.trustHostKey();

    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral(".ssh/config"));
    // The Include stands before the first Host line, so it applies to every host and is not
    // limited to one block. Host * names both known_hosts files because it covers both hops: the
    // jump host's key is in one, the target's in the other. The chained arg() calls fill %1 and
    // %2, and the last call fills %3 to %5 together.
    QVERIFY(writeFile(
            config,
            QStringLiteral("# hosts of the team\n"
                           "Include %1/.ssh/conf.d/*.conf\n"
                           "Host *.wild\n"
                           "    User nobody\n"
                           "Host jumpbox\n"
                           "    HostName 127.0.0.1\n"
                           "    Port %2\n"
                           "    User root\n"
                           "    IdentityFile %3\n"
                           "Host *\n"
                           "    UserKnownHostsFile %4 %5\n"
                           "    GlobalKnownHostsFile /dev/null\n"
                           "    IdentitiesOnly yes\n"
                           "    BatchMode yes\n"
                           "    LogLevel ERROR\n")
                    .arg(home.path())
                    .arg(jump.port())
                    .arg(jump.userKeyPath(), jump.knownHostsPath(), target.knownHostsPath())
                    .toUtf8()));
    QVERIFY(writeFile(home.filePath(QStringLiteral(".ssh/conf.d/target.conf")),
                      QStringLiteral("Host target\n"
                                     "    HostName 127.0.0.1\n"
                                     "    Port %1\n"
                                     "    User root\n"
                                     "    ProxyJump jumpbox\n"
                                     "    IdentityFile %2\n")
                              .arg(target.port())
                              .arg(target.userKeyPath())
                              .toUtf8()));

    ProfilesWindow window;
    SshConfigParser parser;
    // Home and configuration both point into the temporary directory, which keeps the account's
    // own ssh files out of the result.
    parser.setHomePath(home.path());
    parser.setConfigPath(config);
    window.setSshConfigParser(parser);

    ModalAnswerer answerer;
    QStringList rows;
    answerer.answer([&rows](QWidget *dialog) {
        QVERIFY(qobject_cast<ImportPreviewDialog *>(dialog));
        dialog->resize(900, 360);
        // The rows are copied before the import button is clicked, while the dialog still shows
        // its proposals.
        rows = tableRows(dialog);
        dialog->grab().save(screenshotPath(QStringLiteral("import-preview-ssh.png")));
        // Nothing is stored while the preview is open.
        QVERIFY(storedProfiles().isEmpty());
        dialog->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    });
    // Both answers are registered before the import starts: the preview first, then the message
    // box with the summary, whose text is checked below.
    answerer.answerMessageBox();
    window.importSshConfiguration();
    QVERIFY(answerer.waitUntilAnswered(30000));

    // Concrete hosts come first in reading order, so the included target precedes jumpbox. The two
    // wildcard blocks follow with an empty host and a skip reason, although *.wild stands before
    // jumpbox in the file. That gives 2 imported out of 4.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0), QStringLiteral("target | target | Create"));
    QCOMPARE(rows.at(1), QStringLiteral("jumpbox | jumpbox | Create"));
    QVERIFY2(rows.at(2).startsWith(QStringLiteral("*.wild |  | Skip: ")), qPrintable(rows.at(2)));
    QVERIFY2(rows.at(3).startsWith(QStringLiteral("* |  | Skip: ")), qPrintable(rows.at(3)));
    QVERIFY2(answerer.texts().first().startsWith(
                     QStringLiteral("Imported 2 of 4 profile(s) from %1.").arg(config)),
             qPrintable(answerer.texts().first()));

    // Picked by name so that the storage order does not matter. If no such profile exists, the
    // default-constructed one fails the comparisons below.
    Profile imported;
    for (const Profile &profile : storedProfiles()) {
        if (profile.name == QLatin1String("target"))
            imported = profile;
    }
    // The host stays the alias and is not resolved to 127.0.0.1. ssh needs the alias to find the
    // Host block again, and with it the ProxyJump line.
    QCOMPARE(imported.host, QStringLiteral("target"));
    QCOMPARE(imported.port, target.port());
    QCOMPARE(imported.username, QStringLiteral("root"));
    QCOMPARE(imported.authMode, QStringLiteral("Private Key"));
    QCOMPARE(imported.privateKeyPath, target.userKeyPath());

    // The command line a session runs, with ssh reading this configuration instead of ~/.ssh.
    SessionConnectOptions options;
    options.knownHostsPolicy = imported.knownHostsPolicy;
    const SshCommandLine commandLine = buildSshCommandLine(imported, options);
    QVERIFY2(commandLine.isValid(), qPrintable(commandLine.error));
    QProcess ssh;
    // -F goes in front of the generated arguments, and the remote command goes behind them,
    // because ssh takes what follows the destination as the command to run.
    ssh.start(QStringLiteral("/usr/bin/ssh"),
              QStringList {QStringLiteral("-F"), config} + commandLine.arguments
                      + QStringList {QStringLiteral("echo"), QStringLiteral("through-the-jump")});
    QVERIFY(ssh.waitForFinished(30000));
    QVERIFY2(ssh.readAllStandardOutput().contains("through-the-jump"),
             ssh.readAllStandardError().constData());

    // The echo alone would also succeed over a direct connection, since the target listens on
    // loopback too. An accepted key in the log of each server shows that both hops were used.
    const auto accepted = [](const SshServer &server) {
        QFile log(server.directory() + QStringLiteral("/sshd.log"));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("Accepted publickey");
    };
    QVERIFY(accepted(jump));
    QVERIFY(accepted(target));
    jump.stop();
    target.stop();
    removeDatabase();
}

void TestInventoryImport::rdpFilesThroughPreview()
{
    const QString dir = QStringLiteral(PROFILES_DATA_DIR "/rdpfiles/");
    // Has the same name as the profile read from office.rdp but another host, which provokes the
    // clash and later tells the two apart.
    seed({makeProfile("office", "old.example.test", "RDP")});
    ProfilesWindow window;

    ModalAnswerer answerer;
    QStringList rows;
    answerer.answer([&rows](QWidget *dialog) {
        dialog->resize(900, 260);
        rows = tableRows(dialog);
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("previewTable"));
        // Changed after the rows were read, so they still hold the proposed "Name exists".
        // setCurrentText() selects an entry with exactly this text; without a match the choice
        // would stay as it was.
        qobject_cast<QComboBox *>(table->cellWidget(0, 3))
                ->setCurrentText(QStringLiteral("Import as copy"));
        dialog->grab().save(screenshotPath(QStringLiteral("import-preview-rdp.png")));
        dialog->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    });
    answerer.answerMessageBox();
    window.importFromSource(
            ImportSource::fromRdpFiles({dir + "office.rdp", dir + "windows-utf16.rdp"}),
            QStringLiteral("Import from RDP Files"));
    QVERIFY(answerer.waitUntilAnswered());

    // The second host is taken from a separate read of the same file, so the check is that the
    // preview shows what ImportSource parsed.
    QCOMPARE(rows,
             (QStringList {"office | rdp.example.test | Name exists",
                           "windows-utf16 | "
                                   + ImportSource::fromRdpFiles({dir + "windows-utf16.rdp"})
                                             .candidates.first()
                                             .profile.host
                                   + " | Create"}));
    QStringList names;
    for (const Profile &profile : storedProfiles())
        names << profile.name + QLatin1Char('=') + profile.host;
    // One seeded profile plus two imported ones. The copy gets the name "office (2)", and the
    // seeded profile keeps its old host.
    QCOMPARE(names.size(), 3);
    QVERIFY(names.contains(QStringLiteral("office=old.example.test")));
    QVERIFY(names.contains(QStringLiteral("office (2)=rdp.example.test")));
    removeDatabase();
}

void TestInventoryImport::duplicateNameShownInTheDialog()
{
    seed({makeProfile("target", "target", "SSH")});
    ProfilesWindow window;
    ModalAnswerer answerer;
    QString error;
    // Clicking Ok with a taken name must leave the dialog open with an inline error. The text is
    // copied before reject() ends the dialog, and the short wait lets pending layout and paint
    // events run before the screenshot.
    answerer.answer([&error](QWidget *widget) {
        auto *dialog = qobject_cast<ProfileDialog *>(widget);
        dialog->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText("target");
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->setText("10.0.0.7");
        dialog->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))->setText("deploy");
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        error = dialog->errorText();
        QTest::qWait(50);
        dialog->grab().save(screenshotPath(QStringLiteral("profile-dialog-inline-error.png")));
        dialog->reject();
    });
    window.newProfile(QString());
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(
            error,
            QStringLiteral("Failed to create profile: a profile named \"target\" already exists."));
    removeDatabase();
}

// Qt Test calls this function first because of its _data suffix, then runs the test once per row.
// HOME is replaced by the temporary directory there, and ssh expands %n to the host name given, so
// the host plain leaves a file ran-plain. The negated row expects the notice too, since ssh must
// run the command before it can negate the result. An empty notice means none may be shown.
void TestInventoryImport::previewNamesTheCommandsOfTheConfiguration_data()
{
    QTest::addColumn<QString>("match");
    QTest::addColumn<QString>("notice");

    const QString ran = QStringLiteral("The configuration has Match exec lines: ssh ran their "
                                       "commands for each host while reading it, as it does on "
                                       "every connection.");
    QTest::newRow("match exec") << "Match exec \"touch HOME/ran-%n\"" << ran;
    QTest::newRow("negated, any case") << "match !EXEC \"touch HOME/ran-%n\"" << ran;
    QTest::newRow("no exec") << "Match host nowhere.example"
                             << "";
}

void TestInventoryImport::previewNamesTheCommandsOfTheConfiguration()
{
    QFETCH(QString, match);
    QFETCH(QString, notice);

    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral(".ssh/config"));
    // arg() replaces numbered markers only, so %h and %p reach the file unchanged for ssh to
    // expand. The four hosts cover each combination of ProxyCommand and LocalCommand, including
    // neither.
    QVERIFY(writeFile(config,
                      QStringLiteral("%1\n"
                                     "    User matched\n"
                                     "Host jump\n"
                                     "    ProxyCommand nc %h %p\n"
                                     "Host local\n"
                                     "    LocalCommand echo hello\n"
                                     "Host both\n"
                                     "    ProxyCommand nc %h %p\n"
                                     "    LocalCommand true\n"
                                     "Host plain\n")
                              .arg(QString(match).replace("HOME", home.path()))
                              .toUtf8()));
    ProfilesWindow window;
    SshConfigParser parser;
    parser.setHomePath(home.path());
    parser.setConfigPath(config);
    window.setSshConfigParser(parser);

    ModalAnswerer answerer;
    QString shownNotice;
    QStringList notes;
    answerer.answer([&](QWidget *dialog) {
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("previewNotice"));
        // A missing or hidden label counts as no notice, which matches the empty string of the "no
        // exec" row.
        shownNotice = label && !label->isHidden() ? label->text() : QString();
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("previewTable"));
        for (int row = 0; table && row < table->rowCount(); ++row)
            notes << table->item(row, 0)->text() + QStringLiteral(": ")
                            + table->item(row, 4)->text();
        // Cancelling ends the import without a summary to answer, and the last check confirms that
        // nothing was stored.
        qobject_cast<QDialog *>(dialog)->reject();
    });
    window.importSshConfiguration();
    QVERIFY(answerer.waitUntilAnswered(30000));

    QCOMPARE(shownNotice, notice);
    // What the notice says happened did happen.
    QCOMPARE(QFileInfo::exists(home.filePath(QStringLiteral("ran-plain"))), !notice.isEmpty());
    // The Match block itself is listed after the hosts, as skipped.
    QCOMPARE(notes.size(), 5);
    QVERIFY2(notes.last().startsWith(QStringLiteral("Match ")), qPrintable(notes.last()));
    // Column 4 carries the note on what stays behind in the configuration. A host without either
    // command has an empty note, hence the bare "plain: ".
    QCOMPARE(notes.mid(0, 4),
             QStringList({"jump: ProxyCommand kept in the SSH configuration, not in the profile",
                          "local: LocalCommand kept in the SSH configuration, not in the profile",
                          "both: ProxyCommand and LocalCommand kept in the SSH configuration, not "
                          "in the profile",
                          "plain: "}));
    QVERIFY(storedProfiles().isEmpty());
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestInventoryImport)
#include "tst_inventoryimport.moc"
