/*
 * Drives a ProfileDialog the way a user would and checks what it shows, what profile it returns
 * and when it refuses to close. A test builds its own dialog, reaches the child widgets by object
 * name, changes them and then compares the widgets, profile(), errorText() or result(). A slot
 * with a _data partner runs once per row of that partner's table. Tests that depend on keyboard
 * focus show the dialog and wait for its window first, because an unexposed window has no focus to
 * give. Two tests point HOME at a temporary folder and put the old value back when they leave.
 */
#include "ModalAnswerer.h"
#include "Profile.h"
#include "ProfileDialog.h"
#include "ProfileSettingKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Qt Test calls the private slots in the order they are declared and pairs a slot with its _data
// slot by name. The class has no data members, so tests share nothing but process-wide state such
// as HOME and the focus widget.
class TestProfileDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshDialog();
    void protocolSwitchSetsPortAndFields_data();
    void protocolSwitchSetsPortAndFields();
    void protocolSwitchKeepsChosenPort_data();
    void protocolSwitchKeepsChosenPort();
    void protocolIsFirstRow();
    void tabFollowsTheForm();
    void folderFromList();
    void typingStartsInName();
    void mnemonicsReachFields_data();
    void mnemonicsReachFields();
    void typedFolderIsNotCompleted_data();
    void typedFolderIsNotCompleted();
    void saveAndConnect_data();
    void saveAndConnect();
    void loading_data();
    void loading();
    void resultFollowsProtocol();
    void validation_data();
    void validation();
    void failedSaveKeepsInput_data();
    void failedSaveKeepsInput();
    void browseReplacesKeyPath();
    void devicesPageCarriesTheSettings();
    void keyPathsTravel();
    void connectionPage();
    void gatewayFields();
    void sessionLogChoice();
    void connectionPageRefusals_data();
    void connectionPageRefusals();

private:
    // Finds a child by type and object name together. Object names are therefore part of the
    // contract between the dialog and these tests: renaming a widget or changing its class makes
    // the lookup fail. The dialog keeps ownership of the returned widget.
    template<typename T>
    static T *field(ProfileDialog &dialog, const char *name)
    {
        // The search is recursive, so widgets inside the tab pages are found from the dialog
        // itself.
        T *widget = dialog.findChild<T *>(QLatin1String(name));
        // qFatal ends the whole run with the missing name, so callers can use the result without a
        // null check.
        if (!widget)
            qFatal("no field %s", name);
        return widget;
    }
};

// Pins the state before any input. Two separate conditions grey fields out here: the key path and
// Browse are off because the auth mode is Password, the domain and RDP boxes because the protocol
// is SSH.
void TestProfileDialog::freshDialog()
{
    ProfileDialog dialog;
    QCOMPARE(dialog.size(), QSize(560, 360));
    QCOMPARE(field<QComboBox>(dialog, "protocolCombo")->currentText(), QStringLiteral("SSH"));
    QCOMPARE(field<QSpinBox>(dialog, "portSpin")->value(), 22);
    // The box cannot hold 0 or a negative port; loading() covers what such stored values turn
    // into.
    QCOMPARE(field<QSpinBox>(dialog, "portSpin")->minimum(), 1);
    QCOMPARE(field<QSpinBox>(dialog, "portSpin")->maximum(), 65535);
    auto *authMode = field<QComboBox>(dialog, "authModeCombo");
    QCOMPARE(authMode->currentText(), QStringLiteral("Password"));
    QVERIFY(authMode->isEnabled());
    QVERIFY(!field<QLineEdit>(dialog, "privateKeyPathEdit")->isEnabled());
    QVERIFY(!field<QPushButton>(dialog, "browseButton")->isEnabled());
    QVERIFY(field<QComboBox>(dialog, "knownHostsCombo")->isEnabled());
    QVERIFY(!field<QLineEdit>(dialog, "domainEdit")->isEnabled());
    QVERIFY(!field<QComboBox>(dialog, "rdpSecurityCombo")->isEnabled());
    QVERIFY(!field<QComboBox>(dialog, "rdpPerformanceCombo")->isEnabled());
    QCOMPARE(field<QLabel>(dialog, "protocolHintLabel")->text(),
             QStringLiteral("SSH: username is required. Choose Password or Private Key auth."));
    QCOMPARE(field<QLineEdit>(dialog, "usernameEdit")->placeholderText(), QStringLiteral("deploy"));
    QCOMPARE(field<QLabel>(dialog, "targetFolderLabel")->text(),
             QStringLiteral("Target folder: root"));
    QCOMPARE(field<QLineEdit>(dialog, "nameEdit")->placeholderText(),
             QStringLiteral("Production Bastion"));
    QCOMPARE(field<QLineEdit>(dialog, "privateKeyPathEdit")->placeholderText(),
             QStringLiteral("~/.ssh/id_ed25519"));

    // Blanks around the folder are cut both in the label and in the profile, while the slash
    // between the levels stays: "  Prod/Web " becomes "Prod/Web".
    dialog.setTargetFolder(QStringLiteral("  Prod/Web "));
    QCOMPARE(field<QLabel>(dialog, "targetFolderLabel")->text(),
             QStringLiteral("Target folder: Prod/Web"));
    QCOMPARE(dialog.profile().folderPath, QStringLiteral("Prod/Web"));
}

// Each row gives the protocol to switch to and the state expected afterwards. The SSH and RDP
// fields need a column each because VNC enables neither group.
void TestProfileDialog::protocolSwitchSetsPortAndFields_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("sshFields");
    QTest::addColumn<bool>("rdpFields");

    QTest::newRow("RDP") << "RDP" << 3389 << "Administrator"
                         << "RDP: username and password are required. Domain is optional." << false
                         << true;
    QTest::newRow("VNC") << "VNC" << 5900 << "optional"
                         << "VNC: host and port are required. Username/domain are optional and "
                            "ignored by most servers."
                         << false << false;
    // This row starts from RDP, so 22 and the SSH hint have to be put back by the switch and are
    // not just left over from construction.
    QTest::newRow("SSH again") << "SSH" << 22 << "deploy"
                               << "SSH: username is required. Choose Password or Private Key auth."
                               << true << false;
}

// Makes two protocol changes: one away from the row's protocol, then one to it, so that the final
// switch is a real change in each row, also for SSH, the protocol a new dialog starts with.
void TestProfileDialog::protocolSwitchSetsPortAndFields()
{
    QFETCH(QString, protocol);
    QFETCH(int, port);

    ProfileDialog dialog;
    auto *protocolCombo = field<QComboBox>(dialog, "protocolCombo");
    auto *authMode = field<QComboBox>(dialog, "authModeCombo");
    auto *portSpin = field<QSpinBox>(dialog, "portSpin");
    // Start away from the target with key auth, which the switch overrides.
    protocolCombo->setCurrentText(protocolFromText(protocol) == Protocol::Ssh
                                          ? QStringLiteral("RDP")
                                          : QStringLiteral("SSH"));
    // In the SSH row the dialog is on RDP at this point and the auth box is greyed, but code can
    // still set its text. The key path must end up disabled all the same once SSH is back.
    authMode->setCurrentText(QStringLiteral("Private Key"));

    protocolCombo->setCurrentText(protocol);
    QCOMPARE(portSpin->value(), port);
    // QTEST compares with the current row's column of the given name, which is why placeholder,
    // hint and the two flags are not fetched at the top.
    QTEST(field<QLineEdit>(dialog, "usernameEdit")->placeholderText(), "placeholder");
    QTEST(field<QLabel>(dialog, "protocolHintLabel")->text(), "hint");
    QTEST(authMode->isEnabled(), "sshFields");
    QTEST(field<QComboBox>(dialog, "knownHostsCombo")->isEnabled(), "sshFields");
    QTEST(field<QLineEdit>(dialog, "domainEdit")->isEnabled(), "rdpFields");
    QTEST(field<QComboBox>(dialog, "rdpSecurityCombo")->isEnabled(), "rdpFields");
    QTEST(field<QComboBox>(dialog, "rdpPerformanceCombo")->isEnabled(), "rdpFields");
    // Leaving SSH has to undo the key auth set above, since the greyed box would otherwise go on
    // showing Private Key.
    if (protocolFromText(protocol) != Protocol::Ssh)
        QCOMPARE(authMode->currentText(), QStringLiteral("Password"));
    QVERIFY(!field<QLineEdit>(dialog, "privateKeyPathEdit")->isEnabled());
}

// The rule under test: the port follows a switch only while it equals the default of the protocol
// being left. Any other number counts as the user's choice and stays, even through several
// switches.
void TestProfileDialog::protocolSwitchKeepsChosenPort_data()
{
    QTest::addColumn<QStringList>("protocols");
    QTest::addColumn<int>("typedPort");
    QTest::addColumn<int>("port");

    QTest::newRow("typed port survives a switch") << QStringList {"RDP"} << 41389 << 41389;
    QTest::newRow("typed port survives switching back and forth")
            << QStringList {"RDP", "VNC", "SSH"} << 41389 << 41389;
    // 22 is the SSH default, so the switch to RDP makes it 3389; that is the RDP default, so the
    // switch to VNC makes it 5900.
    QTest::newRow("typing the old default follows") << QStringList {"RDP", "VNC"} << 22 << 5900;
    // 5900 is the default of VNC, but the dialog is leaving SSH, whose default is 22, so the
    // number is kept and does not become 3389.
    QTest::newRow("another default is a chosen port") << QStringList {"RDP"} << 5900 << 5900;
}

void TestProfileDialog::protocolSwitchKeepsChosenPort()
{
    QFETCH(QStringList, protocols);
    QFETCH(int, typedPort);

    ProfileDialog dialog;
    auto *portSpin = field<QSpinBox>(dialog, "portSpin");
    // Set before the first switch, so the number is judged against SSH. In the row with 22 the box
    // already holds that value and nothing changes: a typed default cannot be told from an
    // untouched one.
    portSpin->setValue(typedPort);
    for (const QString &protocol : protocols)
        field<QComboBox>(dialog, "protocolCombo")->setCurrentText(protocol);
    QTEST(portSpin->value(), "port");
}

void TestProfileDialog::protocolIsFirstRow()
{
    ProfileDialog dialog;
    // The lookup gives no name, so it relies on the profile's own form being the first QFormLayout
    // found in the dialog.
    auto *form = dialog.findChild<QFormLayout *>();
    QVERIFY(form);
    QCOMPARE(form->itemAt(0, QFormLayout::FieldRole)->widget(),
             field<QComboBox>(dialog, "protocolCombo"));
    auto *label = qobject_cast<QLabel *>(form->itemAt(0, QFormLayout::LabelRole)->widget());
    QVERIFY(label);
    // The ampersand makes P the label's shortcut key, which mnemonicsReachFields() presses.
    QCOMPARE(label->text(), QStringLiteral("&Protocol"));
}

// Tab walks the rows top to bottom, whatever order the fields were made in.
void TestProfileDialog::tabFollowsTheForm()
{
    // The expected order is read from the form's rows and not from a fixed list, so a row added
    // later is covered without touching this test.
    ProfileDialog dialog;
    auto *form = dialog.findChild<QFormLayout *>();
    QVERIFY(form);
    auto *protocol = field<QComboBox>(dialog, "protocolCombo");
    protocol->setCurrentText(QStringLiteral("SSH"));
    auto *authMode = field<QComboBox>(dialog, "authModeCombo");
    // Key auth enables the key path and its Browse button, which brings both into the tab chain.
    authMode->setCurrentText(QStringLiteral("Private Key"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QList<QWidget *> expected;
    for (int row = 0; row < form->rowCount(); ++row) {
        QWidget *widget = form->itemAt(row, QFormLayout::FieldRole)->widget();
        // Tab passes over disabled widgets, so rows that SSH greys out must not be expected.
        if (!widget->isEnabled())
            continue;
        // The key row's field is a container with two stops, the path and then Browse. The other
        // rows are a single stop, the field widget itself.
        if (auto *key = widget->findChild<QLineEdit *>(QStringLiteral("privateKeyPathEdit"))) {
            expected.append(key);
            expected.append(field<QPushButton>(dialog, "browseButton"));
        } else {
            expected.append(widget);
        }
    }
    // The walk has to begin at the first row, but a freshly shown dialog puts the focus in the
    // name field, as typingStartsInName() checks.
    protocol->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), protocol);
    // Starts at 1 because entry 0 is the protocol box, which already has the focus. Each Tab goes
    // to whatever widget has the focus now, so the comparison fails at the first wrong step.
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected[i]);
    }
}

// The folder box takes a folder in several ways: as a target set from outside, as a list entry, as
// free text and from a loaded profile. Each way has to reach the box's text, the label or the
// returned profile that is compared here.
void TestProfileDialog::folderFromList()
{
    ProfileDialog dialog;
    // The target is set before the list is filled, so setFolders() has to keep the current text
    // while it replaces the entries.
    dialog.setTargetFolder(QStringLiteral("Prod"));
    dialog.setFolders({QStringLiteral("Dev"), QStringLiteral("Prod"), QStringLiteral("Prod/Web")});
    auto *folders = field<QComboBox>(dialog, "folderCombo");
    QVERIFY(folders->isEditable());
    QCOMPARE(folders->currentText(), QStringLiteral("Prod"));
    // Dev, Prod and Prod/Web take positions 1 to 3, so one entry stands before them at position 0.
    QCOMPARE(folders->findText(QStringLiteral("Prod/Web")), 3);

    folders->setCurrentIndex(folders->findText(QStringLiteral("Dev")));
    QCOMPARE(dialog.profile().folderPath, QStringLiteral("Dev"));
    QCOMPARE(field<QLabel>(dialog, "targetFolderLabel")->text(),
             QStringLiteral("Target folder: Dev"));

    // Text that matches no entry is accepted as a new folder, with the blanks around it cut off.
    folders->setEditText(QStringLiteral(" New/Place "));
    QCOMPARE(dialog.profile().folderPath, QStringLiteral("New/Place"));
    // An empty folder means the top level, which the label spells out as "root".
    folders->setEditText(QString());
    QCOMPARE(field<QLabel>(dialog, "targetFolderLabel")->text(),
             QStringLiteral("Target folder: root"));

    Profile stored;
    stored.name = QStringLiteral("x");
    stored.folderPath = QStringLiteral("Prod/Web");
    // Loading a profile replaces the folder chosen so far, here the emptied one.
    dialog.setProfile(stored);
    QCOMPARE(folders->currentText(), QStringLiteral("Prod/Web"));
}

// Ctrl+N and typing at once must not lose the text to the protocol box.
void TestProfileDialog::typingStartsInName()
{
    ProfileDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The window system hands over the focus some time after the window appears, so the check
    // retries instead of comparing once.
    QTRY_COMPARE(QApplication::focusWidget(), field<QLineEdit>(dialog, "nameEdit"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("web"));
    QCOMPARE(dialog.profile().name, QStringLiteral("web"));
    QCOMPARE(dialog.profile().protocol, QStringLiteral("SSH"));
}

// The keys are capital letters because the codes of Qt::Key for A to Z equal the ASCII capitals;
// the test casts the character directly.
void TestProfileDialog::mnemonicsReachFields_data()
{
    QTest::addColumn<char>("key");
    QTest::addColumn<QString>("field");
    QTest::newRow("host") << 'H' << "hostEdit";
    QTest::newRow("port") << 'O' << "portSpin";
    QTest::newRow("user") << 'U' << "usernameEdit";
    QTest::newRow("folder") << 'F' << "folderCombo";
    QTest::newRow("tags") << 'T' << "tagsEdit";
    QTest::newRow("protocol") << 'P' << "protocolCombo";
}

// Checks the shortcuts from both sides: Alt with the key reaches the intended field, and on no
// page do two visible labels claim the same key. Qt only cycles between widgets that share a key,
// so a clash would make the key ambiguous.
void TestProfileDialog::mnemonicsReachFields()
{
    QFETCH(char, key);
    // This local hides the static helper of the same name, which is why the widgets below are
    // looked up with findChild.
    QFETCH(QString, field);
    ProfileDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The key press needs a receiver, so wait until some widget has the focus.
    QTRY_VERIFY(QApplication::focusWidget());
    // 'H' is 0x48, the same value as Qt::Key_H, so the cast yields the right key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    // An editable combo box hands its focus to its line edit.
    const QWidget *expected = dialog.findChild<QWidget *>(field);
    // The parent check is for the folder box, where the focus widget is the inner line edit and
    // its parent is the named combo box.
    QVERIFY(focused == expected || focused->parentWidget() == expected);

    // Only the labels on screen take their keys, so each page with the fields around it must
    // keep its keys apart.
    auto *pages = dialog.findChild<QTabWidget *>(QStringLiteral("profilePages"));
    QVERIFY(pages);
    // Each page is brought to the front in turn with a new set of keys. Two pages may therefore
    // use the same key, but the labels outside the pages stay visible and count against each page.
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QSet<QChar> keys;
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            // A label without a buddy has no field to hand the focus to, and a hidden one does not
            // react, so neither can clash.
            if (!label->buddy() || !label->isVisible())
                continue;
            const qsizetype amp = label->text().indexOf(QLatin1Char('&'));
            // A visible label that has a buddy but no ampersand is a failure too, as its field
            // would have no key.
            QVERIFY2(amp >= 0, qPrintable(label->text()));
            // The character after the ampersand is the key: "&Protocol" gives 'p'. Lower case
            // makes the comparison independent of how the label is written.
            const QChar mnemonic = label->text().at(amp + 1).toLower();
            QVERIFY2(!keys.contains(mnemonic), qPrintable(label->text()));
            keys.insert(mnemonic);
        }
    }
}

// The rows are texts that a completer would be tempted to extend: "Lab" could grow into
// "Lab/Linux" and "La" into "Lab". The result must be exactly what was typed.
void TestProfileDialog::typedFolderIsNotCompleted_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("parent of a subfolder") << "Lab"
                                           << "Lab";
    QTest::newRow("prefix of a folder") << "La"
                                        << "La";
    QTest::newRow("new folder") << "Lab/New"
                                << "Lab/New";
}

// Typing a parent must leave the parent: the list suggests, and only an explicit choice
// completes.
void TestProfileDialog::typedFolderIsNotCompleted()
{
    QFETCH(QString, typed);
    ProfileDialog dialog;
    dialog.setFolders({QStringLiteral("Lab/Linux"), QStringLiteral("Prod")});
    auto *folders = field<QComboBox>(dialog, "folderCombo");
    // Only "Lab/Linux" was passed in, so the list has to add the parent "Lab" on its own. Greater
    // than 0 rules out both a missing entry, which gives -1, and the entry at the top.
    QVERIFY(folders->findText(QStringLiteral("Lab")) > 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    folders->setFocus();
    QTRY_VERIFY(folders->hasFocus());
    // Real key presses are needed because completion reacts to typing and not to text set from
    // code.
    QTest::keyClicks(folders->lineEdit(), typed);
    // Leaving the field ends the editing, the moment at which a suggestion could still replace the
    // typed text.
    QTest::keyClick(folders->lineEdit(), Qt::Key_Tab);
    QTRY_VERIFY(!folders->hasFocus());
    // Read only after the focus has gone, so anything the box does on losing it is included.
    QTEST(dialog.profile().folderPath, "expected");
}

// The button column holds the full button text with its ampersand, because the test compares it
// with text() as it stands.
void TestProfileDialog::saveAndConnect_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("connects");
    QTest::newRow("OK saves only") << "OK" << false;
    QTest::newRow("Save and Connect") << "Save and &Connect" << true;
}

// Both buttons must save once and close the dialog as accepted. They differ only in what
// connectAfterSaving() tells the caller afterwards.
void TestProfileDialog::saveAndConnect()
{
    QFETCH(QString, button);
    ProfileDialog dialog;
    field<QLineEdit>(dialog, "nameEdit")->setText(QStringLiteral("web"));
    field<QLineEdit>(dialog, "hostEdit")->setText(QStringLiteral("web.example"));
    field<QLineEdit>(dialog, "usernameEdit")->setText(QStringLiteral("deploy"));
    int saved = 0;
    // An empty SaveFailure means that the save went through, so the dialog may close. The counter
    // shows whether one click saves exactly once.
    dialog.setSaveHandler([&](const Profile &) {
        ++saved;
        return ProfileDialog::SaveFailure {};
    });
    // Stays null when no button carries the row's text, and the check after the loop then stops
    // the test before the click.
    QPushButton *pressed = nullptr;
    for (QPushButton *candidate :
         dialog.findChild<QDialogButtonBox *>()->findChildren<QPushButton *>())
        if (candidate->text() == button)
            pressed = candidate;
    QVERIFY(pressed);
    pressed->click();
    // The dialog is never shown here; a click from code still runs the accept path and sets the
    // result.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(saved, 1);
    QTEST(dialog.connectAfterSaving(), "connects");
}

// The first three columns are what the profile stores, the other three what the dialog shows for
// it. Values the widgets cannot represent must turn into a valid choice.
void TestProfileDialog::loading_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("authMode");
    QTest::addColumn<QString>("shownProtocol");
    QTest::addColumn<int>("shownPort");
    QTest::addColumn<QString>("shownAuthMode");

    QTest::newRow("RDP keeps stored port") << "RDP" << 3390 << "Password"
                                           << "RDP" << 3390 << "Password";
    QTest::newRow("port 0 shows 22") << "SSH" << 0 << "Password"
                                     << "SSH" << 22 << "Password";
    // The fallback is 22 whatever the protocol: a VNC profile with a port of -5 does not get 5900.
    QTest::newRow("negative port shows 22") << "VNC" << -5 << "Password"
                                            << "VNC" << 22 << "Password";
    // The protocol box matches the exact spelling, so "rdp" falls back to SSH. The stored port
    // 3389 is valid and stays, although it is not the SSH default.
    QTest::newRow("lower-case protocol shows SSH") << "rdp" << 3389 << "Password"
                                                   << "SSH" << 3389 << "Password";
    QTest::newRow("unknown auth mode shows Password") << "SSH" << 22 << "Kerberos"
                                                      << "SSH" << 22 << "Password";
    QTest::newRow("key auth") << "SSH" << 2200 << "Private Key"
                              << "SSH" << 2200 << "Private Key";
}

void TestProfileDialog::loading()
{
    QFETCH(QString, protocol);
    QFETCH(int, port);
    QFETCH(QString, authMode);

    Profile profile;
    profile.name = QStringLiteral("n");
    profile.host = QStringLiteral("h");
    profile.protocol = protocol;
    profile.port = port;
    profile.authMode = authMode;
    // The blanks show that a folder from a loaded profile is trimmed just like one set through
    // setTargetFolder().
    profile.folderPath = QStringLiteral(" Prod ");

    ProfileDialog dialog;
    dialog.setProfile(profile);
    QTEST(field<QComboBox>(dialog, "protocolCombo")->currentText(), "shownProtocol");
    QTEST(field<QSpinBox>(dialog, "portSpin")->value(), "shownPort");
    QTEST(field<QComboBox>(dialog, "authModeCombo")->currentText(), "shownAuthMode");
    QCOMPARE(field<QLabel>(dialog, "targetFolderLabel")->text(),
             QStringLiteral("Target folder: Prod"));

    if (protocolFromText(protocol) == Protocol::Rdp) {
        auto *protocolCombo = field<QComboBox>(dialog, "protocolCombo");
        // Two switches are needed, because choosing the protocol that is already shown raises no
        // change. With 3390 stored, both switches leave 3390; taking it for a default would end at
        // 3389.
        protocolCombo->setCurrentText(QStringLiteral("SSH"));
        protocolCombo->setCurrentText(QStringLiteral("RDP"));
        // A stored port that is no protocol's default is the user's choice and stays.
        QTEST(field<QSpinBox>(dialog, "portSpin")->value(), "shownPort");
    }
}

// Fills in fields of all protocols at once and then reads the profile under each protocol in turn.
// The profile may carry only what the current protocol uses, with defaults in the place of the
// rest.
void TestProfileDialog::resultFollowsProtocol()
{
    QTemporaryDir dir;
    ProfileDialog dialog;
    // The texts have blanks around them so that the trimming is seen; blanks inside, as in "prod,
    // db", must survive.
    field<QLineEdit>(dialog, "nameEdit")->setText(QStringLiteral("  Bastion "));
    field<QLineEdit>(dialog, "hostEdit")->setText(QStringLiteral(" bastion.internal "));
    field<QLineEdit>(dialog, "usernameEdit")->setText(QStringLiteral(" deploy "));
    // The domain and the two RDP boxes are greyed under SSH, but setting them from code leaves
    // them holding values that profile() has to ignore for now.
    field<QLineEdit>(dialog, "domainEdit")->setText(QStringLiteral(" CORP "));
    field<QLineEdit>(dialog, "tagsEdit")->setText(QStringLiteral(" prod, db "));
    field<QComboBox>(dialog, "authModeCombo")->setCurrentText(QStringLiteral("Private Key"));
    field<QLineEdit>(dialog, "privateKeyPathEdit")->setText(QStringLiteral(" /k/id "));
    field<QComboBox>(dialog, "knownHostsCombo")->setCurrentText(QStringLiteral("Strict"));
    field<QComboBox>(dialog, "rdpSecurityCombo")->setCurrentText(QStringLiteral("TLS"));
    field<QComboBox>(dialog, "rdpPerformanceCombo")->setCurrentText(QStringLiteral("Best Quality"));

    Profile ssh = dialog.profile();
    // No profile was loaded, so there is no stored id to hand back and it stays at -1.
    QCOMPARE(ssh.id, -1);
    QCOMPARE(ssh.name, QStringLiteral("Bastion"));
    QCOMPARE(ssh.host, QStringLiteral("bastion.internal"));
    QCOMPARE(ssh.username, QStringLiteral("deploy"));
    QCOMPARE(ssh.tags, QStringLiteral("prod, db"));
    // "CORP" is in the field, but a domain belongs to RDP alone, so the SSH profile has none.
    QCOMPARE(ssh.domain, QString());
    QCOMPARE(ssh.authMode, QStringLiteral("Private Key"));
    QCOMPARE(ssh.privateKeyPath, QStringLiteral("/k/id"));
    QCOMPARE(ssh.knownHostsPolicy, QStringLiteral("Strict"));
    // These are the defaults, not the TLS and Best Quality chosen above, which do not apply to
    // SSH.
    QCOMPARE(ssh.rdpSecurityMode, QStringLiteral("Negotiate"));
    QCOMPARE(ssh.rdpPerformanceProfile, QStringLiteral("Balanced"));

    field<QComboBox>(dialog, "protocolCombo")->setCurrentText(QStringLiteral("RDP"));
    const Profile rdp = dialog.profile();
    QCOMPARE(rdp.protocol, QStringLiteral("RDP"));
    // The port was never changed from 22, so it follows the switch to the RDP default.
    QCOMPARE(rdp.port, 3389);
    QCOMPARE(rdp.domain, QStringLiteral("CORP"));
    QCOMPARE(rdp.authMode, QStringLiteral("Password"));
    QCOMPARE(rdp.privateKeyPath, QString());
    // The reverse of the SSH case: Strict gives way to the default Ask, while the TLS and Best
    // Quality chosen earlier now come through.
    QCOMPARE(rdp.knownHostsPolicy, QStringLiteral("Ask"));
    QCOMPARE(rdp.rdpSecurityMode, QStringLiteral("TLS"));
    QCOMPARE(rdp.rdpPerformanceProfile, QStringLiteral("Best Quality"));
    // Greyed fields keep their text; only the result drops it.
    field<QComboBox>(dialog, "protocolCombo")->setCurrentText(QStringLiteral("VNC"));
    // Compared with its blanks, since trimming happens in the returned profile and not in the
    // field.
    QCOMPARE(field<QLineEdit>(dialog, "domainEdit")->text(), QStringLiteral(" CORP "));
    QCOMPARE(dialog.profile().domain, QString());
}

// An empty message means that the profile is accepted, and the focused column is then not looked
// at. "@DIR@" stands for the temporary folder, which does not exist until the test runs, so
// validation() fills it in.
void TestProfileDialog::validation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("authMode");
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");

    const QString none;
    QTest::newRow("blank name") << "   "
                                << "h"
                                << "SSH"
                                << "u"
                                << "Password" << none << "Profile name is required."
                                << "nameEdit";
    QTest::newRow("blank host") << "n"
                                << "  "
                                << "SSH"
                                << "u"
                                << "Password" << none << "Host is required."
                                << "hostEdit";
    // The user name is filled in here, so it is the "@" inside the host alone that leads to the
    // refusal.
    QTest::newRow("user part in host")
            << "n"
            << "x@-oProxyCommand=id"
            << "SSH"
            << "u"
            << "Password" << none
            << "Host must not contain \"@\"; enter the user name in the Username field."
            << "hostEdit";
    QTest::newRow("SSH without user")
            << "n"
            << "h"
            << "SSH"
            << " "
            << "Password" << none << "Username is required for SSH profiles."
            << "usernameEdit";
    QTest::newRow("RDP without user")
            << "n"
            << "h"
            << "RDP"
            << ""
            << "Password" << none << "Username is required for RDP profiles."
            << "usernameEdit";
    // VNC is the one protocol here that does without a user name.
    QTest::newRow("VNC without user") << "n"
                                      << "h"
                                      << "VNC"
                                      << ""
                                      << "Password" << none << none << none;
    QTest::newRow("key path missing")
            << "n"
            << "h"
            << "SSH"
            << "u"
            << "Private Key"
            << " "
            << "Private key path is required for SSH private key authentication."
            << "privateKeyPathEdit";
    QTest::newRow("key file absent") << "n"
                                     << "h"
                                     << "SSH"
                                     << "u"
                                     << "Private Key"
                                     << "@DIR@/absent"
                                     << "Private key file does not exist: @DIR@/absent"
                                     << "privateKeyPathEdit";
    QTest::newRow("key path is a directory") << "n"
                                             << "h"
                                             << "SSH"
                                             << "u"
                                             << "Private Key"
                                             << "@DIR@" << none << none;
    QTest::newRow("typed key file") << "n"
                                    << "h"
                                    << "SSH"
                                    << "u"
                                    << "Private Key"
                                    << "@DIR@/key" << none << none;
    // The test's folder is the home folder here.
    QTest::newRow("key in the home folder") << "n"
                                            << "h"
                                            << "SSH"
                                            << "u"
                                            << "Private Key"
                                            << "~/key" << none << none;
    // The message repeats the path as it was typed, with "~" and not the expanded home folder.
    QTest::newRow("absent key in the home folder") << "n"
                                                   << "h"
                                                   << "SSH"
                                                   << "u"
                                                   << "Private Key"
                                                   << "~/absent"
                                                   << "Private key file does not exist: ~/absent"
                                                   << "privateKeyPathEdit";
}

// Runs the dialog's own event loop with three timers set up beforehand: OK is clicked at once, the
// state is sampled after 150 ms and the dialog is closed after 300 ms. Accepted rows leave exec()
// at the first step, refused ones at the last.
void TestProfileDialog::validation()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(QString, protocol);
    QFETCH(QString, username);
    QFETCH(QString, authMode);
    QFETCH(QString, keyPath);
    QFETCH(QString, message);

    QTemporaryDir dir;
    // The key file is left empty; the rows that use it need it only to exist.
    QFile key(dir.filePath(QStringLiteral("key")));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.close();
    // The path goes into the message as well, because the expected text quotes it.
    keyPath.replace(QLatin1String("@DIR@"), dir.path());
    message.replace(QLatin1String("@DIR@"), dir.path());
    // "~/key" is looked up below HOME, so HOME is moved to the folder with the key file. The guard
    // puts the old value back on each way out, including the early return of a failed check, so
    // that later tests do not see this folder.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir.path()));
    const auto restoreHome = qScopeGuard([&savedHome] { qputenv("HOME", savedHome); });

    ProfileDialog dialog;
    field<QLineEdit>(dialog, "nameEdit")->setText(name);
    field<QLineEdit>(dialog, "hostEdit")->setText(host);
    field<QComboBox>(dialog, "protocolCombo")->setCurrentText(protocol);
    field<QLineEdit>(dialog, "usernameEdit")->setText(username);
    field<QComboBox>(dialog, "authModeCombo")->setCurrentText(authMode);
    field<QLineEdit>(dialog, "privateKeyPathEdit")->setText(keyPath);

    // Shown before exec() so that the time the window needs to appear is not taken from the 150 ms
    // before the sample.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // exec() blocks, so the click must be queued before it. The dialog is the timers' context
    // object, so timers still pending when a row is accepted disappear together with it.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // A refused accept keeps the dialog open; close it afterwards so exec() returns.
    QTimer::singleShot(300, &dialog, &QDialog::reject);
    // Filled while the dialog is still open: after it closes, the focus is gone and the error
    // label is no longer visible, so neither could be read once exec() has returned.
    QString focusedAfterOk;
    bool errorShown = false;
    QTimer::singleShot(150, &dialog, [&] {
        if (QWidget *focused = QApplication::focusWidget())
            focusedAfterOk = focused->objectName();
        errorShown = field<QLabel>(dialog, "errorLabel")->isVisible();
    });
    const int result = dialog.exec();

    // Accepted rows end here; the checks below are about a refusal and its message.
    if (message.isEmpty()) {
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.errorText(), QString());
        return;
    }
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(dialog.errorText(), message);
    QVERIFY(errorShown);
    QTEST(focusedAfterOk, "focused");
    // A refusal must leave the input as typed, for example the name of three blanks.
    QCOMPARE(field<QLineEdit>(dialog, "nameEdit")->text(), name);
    QCOMPARE(field<QLineEdit>(dialog, "privateKeyPathEdit")->text(), keyPath);
}

// The name clash is a flag of its own beside the error text. The flag decides where the focus
// goes, so the wording of the store's message does not matter for that.
void TestProfileDialog::failedSaveKeepsInput_data()
{
    QTest::addColumn<QString>("storeError");
    QTest::addColumn<bool>("nameTaken");
    QTest::addColumn<QString>("focused");

    QTest::newRow("duplicate name")
            << "a profile named \"web\" already exists." << true << "nameEdit";
    // With no field to blame the focus stays in the host field, where the test put it.
    QTest::newRow("database error") << "disk I/O error" << false << "hostEdit";
}

void TestProfileDialog::failedSaveKeepsInput()
{
    QFETCH(QString, storeError);
    QFETCH(bool, nameTaken);

    ProfileDialog dialog;
    field<QLineEdit>(dialog, "nameEdit")->setText(QStringLiteral("web"));
    field<QLineEdit>(dialog, "hostEdit")->setText(QStringLiteral("web.internal"));
    field<QLineEdit>(dialog, "usernameEdit")->setText(QStringLiteral("deploy"));
    field<QSpinBox>(dialog, "portSpin")->setValue(41389);
    // Collects each profile offered to the save handler, so that the number of attempts and the
    // values of the last one can be checked at the end.
    QList<Profile> offered;
    // The handler captures this by reference and returns its current value, so assigning to it
    // later changes the outcome of the next save.
    ProfileDialog::SaveFailure answer {storeError, nameTaken};
    dialog.setSaveHandler([&](const Profile &profile) {
        offered << profile;
        return answer;
    });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Neither the name field nor a default, so the first row shows that the focus moves and the
    // second that it does not.
    field<QLineEdit>(dialog, "hostEdit")->setFocus();

    // The input itself is valid, so the handler is reached and it is the handler's answer that
    // keeps the dialog open.
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.errorText(), storeError);
    QFETCH(QString, focused);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), focused);
    QCOMPARE(field<QLineEdit>(dialog, "nameEdit")->text(), QStringLiteral("web"));
    QCOMPARE(field<QSpinBox>(dialog, "portSpin")->value(), 41389);

    // The user fixes the name (the message goes as the input changes) and tries again: the
    // second save goes through and closes.
    QTest::keyClicks(field<QLineEdit>(dialog, "nameEdit"), QStringLiteral(" 2"));
    // One changed character is enough to clear the message; no new save attempt is needed for it.
    QCOMPARE(dialog.errorText(), QString());
    // An empty failure lets the next save succeed.
    answer = {};
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.errorText(), QString());
    QCOMPARE(offered.size(), 2);
    // The typed " 2" is added to "web". Had the dialog selected the whole name when it moved the
    // focus there, the typing would have replaced it.
    QCOMPARE(offered.last().name, QStringLiteral("web 2"));
    QCOMPARE(offered.last().port, 41389);
}

// Goes through Browse twice: cancelling must leave the old path, choosing a file must replace it.
void TestProfileDialog::browseReplacesKeyPath()
{
    ProfileDialog dialog;
    // Browse is enabled only for SSH with key auth, and a new dialog starts with Password.
    field<QComboBox>(dialog, "authModeCombo")->setCurrentText(QStringLiteral("Private Key"));
    auto *keyPath = field<QLineEdit>(dialog, "privateKeyPathEdit");
    keyPath->setText(QStringLiteral("/old"));
    QVERIFY(field<QPushButton>(dialog, "browseButton")->isEnabled());

    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("id_test"));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // The answer is registered before the click so that it is in place when the file dialog opens.
    ModalAnswerer answerer;
    answerer.answer([](QWidget *widget) {
        QCOMPARE(widget->windowTitle(), QStringLiteral("Select Private Key"));
        qobject_cast<QDialog *>(widget)->reject();
    });
    field<QPushButton>(dialog, "browseButton")->click();
    QVERIFY(answerer.waitUntilAnswered());
    // "/old" does not exist, yet it stays, since a cancelled choice changes nothing.
    QCOMPARE(keyPath->text(), QStringLiteral("/old"));

    // Other tests answer file questions through FileChooser; this one goes through the real
    // dialog as a user would. selectFile() leaves a name field that has the focus as it is, and
    // accepting an empty name keeps the dialog open.
    answerer.answer([chosen](QWidget *widget) {
        auto *fileDialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(fileDialog);
        // A failed check returns from this lambda early. The guard then closes the file dialog,
        // which would otherwise stay open and keep the test from going on; after a normal accept
        // it is no longer visible and the guard does nothing.
        const auto closeOnFailure = qScopeGuard([fileDialog] {
            if (fileDialog->isVisible())
                fileDialog->reject();
        });
        // This is the object name inside Qt's own widget-based file dialog, so the step depends on
        // that dialog and not a native one being shown.
        auto *name = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QTRY_VERIFY(fileDialog->isVisible());
        const QFileInfo info(chosen);
        // Changing to the folder first means that only the bare file name has to be typed.
        fileDialog->setDirectory(info.absolutePath());
        QTest::keyClicks(name, info.fileName());
        QTRY_COMPARE(name->text(), info.fileName());
        // Wait until the dialog resolves the typed name to the full path, as accepting earlier
        // could act on an incomplete selection.
        QTRY_COMPARE(fileDialog->selectedFiles(), QStringList {chosen});
        // QFileDialog::accept() is protected, but it is a slot and can be called by name through
        // the meta-object.
        QMetaObject::invokeMethod(fileDialog, "accept");
    });
    field<QPushButton>(dialog, "browseButton")->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(keyPath->text(), chosen);
}

// Loads an RDP profile with device settings, changes one of them and checks that the others come
// back unchanged, including those the dialog has no field for.
void TestProfileDialog::devicesPageCarriesTheSettings()
{
    Profile stored;
    stored.name = QStringLiteral("desk");
    stored.protocol = QStringLiteral("RDP");
    stored.host = QStringLiteral("desk.example.test");
    stored.port = 3389;
    stored.username = QStringLiteral("alice");
    stored.settings.setValue(ProfileSettingKeys::rdpSound, QStringLiteral("remote"));
    stored.settings.setValue(ProfileSettingKeys::rdpFolders,
                             QStringLiteral("[{\"path\":\"~/work\",\"readOnly\":true}]"));
    // A setting of a newer program, which this one does not know, travels along.
    stored.settings.setText(QStringLiteral("rdp.somethingNewer"), QStringLiteral("kept"));
    ProfileDialog dialog;
    dialog.setProfile(stored);
    // Loading and reading back without an edit must not add, drop or rewrite a setting.
    QCOMPARE(dialog.profile().settings, stored.settings);

    auto *pages = dialog.findChild<QTabWidget *>(QStringLiteral("profilePages"));
    QVERIFY(pages);
    QCOMPARE(pages->tabText(2), QStringLiteral("Devices"));
    auto *sound = field<QComboBox>(dialog, "soundCombo");
    QVERIFY(sound->isEnabled());
    // The list shows "Off" while the setting stores "off"; the comparison below uses the stored
    // form.
    sound->setCurrentIndex(sound->findText(QStringLiteral("Off")));
    const Profile edited = dialog.profile();
    QCOMPARE(edited.settings.value(ProfileSettingKeys::rdpSound), QStringLiteral("off"));
    // Read from the raw entries, because the key has no constant in ProfileSettingKeys.
    QCOMPARE(edited.settings.entries().value(QStringLiteral("rdp.somethingNewer")),
             QStringLiteral("kept"));
    QCOMPARE(edited.settings.value(ProfileSettingKeys::rdpFolders),
             stored.settings.value(ProfileSettingKeys::rdpFolders));

    // The page is the RDP profile's; another protocol shows it greyed out.
    field<QComboBox>(dialog, "protocolCombo")->setCurrentText(QStringLiteral("SSH"));
    QVERIFY(!sound->isEnabled());
}

// A shared profile names "~/…" keys, which exist in each member's home but perhaps not in this
// one's; only a key typed or chosen here is looked for.
void TestProfileDialog::keyPathsTravel()
{
    // The temporary folder acts as a home that holds no keys at first, so "~/.ssh/id_ed25519" is
    // certain to be absent whatever the machine has.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const auto restoreHome = qScopeGuard([&savedHome] { qputenv("HOME", savedHome); });

    Profile shared;
    shared.id = 7;
    shared.name = QStringLiteral("team box");
    shared.host = QStringLiteral("box.example");
    shared.username = QStringLiteral("ops");
    shared.authMode = QStringLiteral("Private Key");
    shared.privateKeyPath = QStringLiteral("~/.ssh/id_ed25519");
    shared.settings.setText(QStringLiteral("ssh.compression"), QStringLiteral("true"));
    ProfileDialog dialog;
    dialog.setProfile(shared);
    // An edit to some other field must not cause the loaded key path to be checked.
    field<QLineEdit>(dialog, "tagsEdit")->setText(QStringLiteral("team"));
    // No save handler is set, so a valid profile is accepted directly.
    dialog.accept();
    QCOMPARE(dialog.errorText(), QString());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.profile().privateKeyPath, QStringLiteral("~/.ssh/id_ed25519"));
    QCOMPARE(dialog.profile().settings, shared.settings);

    auto *keyPath = field<QLineEdit>(dialog, "privateKeyPathEdit");
    // The path now differs from the loaded one, so it is looked for and refused.
    keyPath->setText(QStringLiteral("~/.ssh/id_other"));
    dialog.accept();
    QCOMPARE(dialog.errorText(),
             QStringLiteral("Private key file does not exist: ~/.ssh/id_other"));

    // Browse stores a key in the home folder as "~/…".
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".ssh")));
    const QString chosen = home.filePath(QStringLiteral(".ssh/id_other"));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    ModalAnswerer answerer;
    answerer.answerFileDialog(chosen);
    field<QPushButton>(dialog, "browseButton")->click();
    QVERIFY(answerer.waitUntilAnswered());
    // The field holds "~/.ssh/id_other", and the file dialog has to start from the expanded path,
    // as "~" means nothing to it.
    QCOMPARE(answerer.fileQuestions().first().startPath,
             home.filePath(QStringLiteral(".ssh/id_other")));
    QCOMPARE(keyPath->text(), QStringLiteral("~/.ssh/id_other"));
    // The same path that was refused before is accepted now, because the file has been created in
    // the meantime.
    dialog.accept();
    QCOMPARE(dialog.errorText(), QString());
}

// Checks the page in both directions, from stored settings to fields and from fields to settings,
// and then how the same fields apply to RDP and VNC.
void TestProfileDialog::connectionPage()
{
    Profile loaded;
    loaded.name = QStringLiteral("db");
    loaded.host = QStringLiteral("db.internal");
    loaded.username = QStringLiteral("ops");
    loaded.settings.setValue(ProfileSettingKeys::sshJumpHosts, QStringLiteral("jump@hop:2200"));
    loaded.settings.setValue(ProfileSettingKeys::sshLocalForwards,
                             QStringList {QStringLiteral("8080:web:80")});
    loaded.settings.setValue(ProfileSettingKeys::sshCompression, true);
    // A key the page does not know; it has to appear again among the saved entries below.
    loaded.settings.setText(QStringLiteral("rdp.later"), QStringLiteral("kept"));
    ProfileDialog dialog;
    dialog.setProfile(loaded);
    dialog.setJumpProfiles({QStringLiteral("bastion"), QStringLiteral("db")});
    auto *pages = field<QTabWidget>(dialog, "profilePages");
    QCOMPARE(pages->tabText(1), QStringLiteral("Connection"));
    QCOMPARE(field<QLineEdit>(dialog, "jumpHostsEdit")->text(), QStringLiteral("jump@hop:2200"));
    QCOMPARE(field<QPlainTextEdit>(dialog, "localForwardsEdit")->toPlainText(),
             QStringLiteral("8080:web:80"));
    QVERIFY(field<QCheckBox>(dialog, "compressionCheck")->isChecked());
    // The profile itself is no hop of its own.
    auto *through = field<QComboBox>(dialog, "jumpProfileCombo");
    // Two names were offered, but "db" is the loaded profile and is left out. What remains is the
    // entry at the top and "bastion" at position 1.
    QCOMPARE(through->count(), 2);
    QCOMPARE(through->itemText(1), QStringLiteral("bastion"));

    // The typed jump host is replaced by a chosen profile, so ssh.jumpHosts must vanish and
    // ssh.jumpProfile must appear.
    field<QLineEdit>(dialog, "jumpHostsEdit")->clear();
    through->setCurrentIndex(1);
    // The blank lines are there to be dropped: "\n1080\n\n" is stored as "1080".
    field<QPlainTextEdit>(dialog, "dynamicForwardsEdit")
            ->setPlainText(QStringLiteral("\n1080\n\n"));
    field<QCheckBox>(dialog, "agentForwardingCheck")->setChecked(true);
    field<QCheckBox>(dialog, "compressionCheck")->setChecked(false);
    field<QPlainTextEdit>(dialog, "extraOptionsEdit")
            ->setPlainText(QStringLiteral("ServerAliveInterval=5\nTCPKeepAlive no"));
    const ProfileSettings settings = dialog.profile().settings;
    // Compares the whole map, so an extra entry fails as well. Compression was switched off and is
    // missing, not stored as "false", and the cleared jump hosts leave no empty entry.
    QCOMPARE(settings.entries(),
             (QMap<QString, QString> {{"rdp.later", "kept"},
                                      {"ssh.agentForwarding", "true"},
                                      {"ssh.dynamicForwards", "1080"},
                                      {"ssh.jumpProfile", "bastion"},
                                      {"ssh.localForwards", "8080:web:80"},
                                      {"ssh.options", "ServerAliveInterval=5\nTCPKeepAlive no"}}));
    dialog.accept();
    QCOMPARE(dialog.errorText(), QString());

    // An RDP profile keeps the jump host for its tunnel; the rest is SSH's alone.
    field<QComboBox>(dialog, "protocolCombo")->setCurrentText(QStringLiteral("RDP"));
    QVERIFY(field<QComboBox>(dialog, "jumpProfileCombo")->isEnabled());
    // isVisibleTo() asks whether the field would show if the dialog did, which works here although
    // the dialog is never shown.
    QVERIFY(!field<QPlainTextEdit>(dialog, "localForwardsEdit")->isVisibleTo(&dialog));
    // One combo box serves two settings: under RDP its choice is stored with the RDP key, and the
    // SSH key must then be empty.
    QCOMPARE(dialog.profile().settings.value(ProfileSettingKeys::rdpJumpProfile),
             QStringLiteral("bastion"));
    QVERIFY(dialog.profile().settings.value(ProfileSettingKeys::sshJumpProfile).isEmpty());
    field<QComboBox>(dialog, "protocolCombo")->setCurrentText(QStringLiteral("VNC"));
    QVERIFY(!field<QLineEdit>(dialog, "jumpHostsEdit")->isEnabled());
    QCOMPARE(field<QLabel>(dialog, "connectionHintLabel")->text(),
             QStringLiteral("These settings apply to SSH and RDP profiles."));
}

// The gateway host decides whether the other gateway fields count at all, and the credentials
// check box decides whether the gateway has a user of its own.
void TestProfileDialog::gatewayFields()
{
    Profile loaded;
    loaded.name = QStringLiteral("desk");
    loaded.host = QStringLiteral("desk.internal");
    loaded.username = QStringLiteral("alice");
    loaded.protocol = QStringLiteral("RDP");
    loaded.port = 3389;
    loaded.settings.setValue(ProfileSettingKeys::rdpGatewayHost, QStringLiteral("gw.example"));
    loaded.settings.setValue(ProfileSettingKeys::rdpGatewayUsage, QStringLiteral("detect"));
    ProfileDialog dialog;
    dialog.setProfile(loaded);
    QCOMPARE(field<QLineEdit>(dialog, "gatewayHostEdit")->text(), QStringLiteral("gw.example"));
    QCOMPARE(field<QComboBox>(dialog, "gatewayUsageCombo")->currentIndex(), 1);
    // The profile stores nothing about shared credentials, so the check box starts ticked and the
    // separate user name is greyed.
    QVERIFY(!field<QLineEdit>(dialog, "gatewayUserEdit")->isEnabled());
    field<QSpinBox>(dialog, "gatewayPortSpin")->setValue(8443);
    // Clearing the tick comes before the user name, as it would for a user, who could not type
    // into the greyed field.
    field<QCheckBox>(dialog, "gatewaySameCredentialsCheck")->setChecked(false);
    field<QLineEdit>(dialog, "gatewayUserEdit")->setText(QStringLiteral("gwuser"));
    // The port and the credentials choice appear because they were moved away from their defaults;
    // the loaded host and usage are kept.
    QCOMPARE(dialog.profile().settings.entries(),
             (QMap<QString, QString> {{"rdp.gatewayHost", "gw.example"},
                                      {"rdp.gatewayPort", "8443"},
                                      {"rdp.gatewaySameCredentials", "false"},
                                      {"rdp.gatewayUsage", "detect"},
                                      {"rdp.gatewayUser", "gwuser"}}));
    // Without a host there is no gateway at all.
    field<QLineEdit>(dialog, "gatewayHostEdit")->clear();
    // Clearing the host drops the port, usage, credentials and user along with it, although those
    // widgets still hold their values.
    QVERIFY(dialog.profile().settings.isEmpty());
    // SSH profiles have no gateway.
    field<QComboBox>(dialog, "protocolCombo")->setCurrentText(QStringLiteral("SSH"));
    QVERIFY(!field<QLineEdit>(dialog, "gatewayHostEdit")->isVisibleTo(&dialog));
}

// Follows one combo box whose shown texts differ from the stored words: "raw" is shown as "Raw,
// for replay" and "Off" is stored as "off".
void TestProfileDialog::sessionLogChoice()
{
    Profile loaded;
    loaded.name = QStringLiteral("audited");
    loaded.host = QStringLiteral("audit.internal");
    loaded.username = QStringLiteral("ops");
    loaded.settings.setValue(ProfileSettingKeys::sessionLog, QStringLiteral("raw"));
    ProfileDialog dialog;
    dialog.setProfile(loaded);
    auto *log = field<QComboBox>(dialog, "sessionLogCombo");
    QCOMPARE(log->currentText(), QStringLiteral("Raw, for replay"));
    QCOMPARE(dialog.profile().settings, loaded.settings);
    log->setCurrentIndex(log->findText(QStringLiteral("Off")));
    QCOMPARE(dialog.profile().settings.value(ProfileSettingKeys::sessionLog),
             QStringLiteral("off"));
    // The program's default is stored as no setting at all.
    log->setCurrentIndex(0);
    // "Off" and the first entry are different things: the former stores an explicit "off", the
    // latter removes the setting, so the map ends up empty.
    QVERIFY(dialog.profile().settings.isEmpty());
}

// Each row puts one bad value into one field of the page; the message must name the kind of
// setting and quote the part at fault.
void TestProfileDialog::connectionPageRefusals_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("jump host as option")
            << "jumpHostsEdit"
            << "-oProxyCommand=id"
            << "Jump hosts: \"-oProxyCommand=id\" is not a host of the form user@host:port.";
    // The value has two parts, a port and a host, while the form asks for at least three: the port
    // of the target is absent.
    QTest::newRow("forward") << "remoteForwardsEdit"
                             << "9000:localhost"
                             << "Remote forward: \"9000:localhost\" is not of the form "
                                "[bind_address:]port:host:hostport.";
    // The message quotes the option's name without its value and then lists the offered options in
    // order, so a change to that list has to be repeated here.
    QTest::newRow("option not offered")
            << "extraOptionsEdit"
            << "LocalCommand=id"
            << "SSH option: \"LocalCommand\" is not one of the options offered "
               "(ServerAliveInterval, "
               "ServerAliveCountMax, ConnectTimeout, ConnectionAttempts, TCPKeepAlive, "
               "ExitOnForwardFailure, AddressFamily, Ciphers, MACs, KexAlgorithms, "
               "HostKeyAlgorithms).";
}

// A refused setting keeps the dialog open on the Connection page, with the field to change.
void TestProfileDialog::connectionPageRefusals()
{
    // This name hides the helper function, hence the this-> in front of the calls below.
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ProfileDialog dialog;
    this->field<QLineEdit>(dialog, "nameEdit")->setText(QStringLiteral("n"));
    this->field<QLineEdit>(dialog, "hostEdit")->setText(QStringLiteral("h"));
    this->field<QLineEdit>(dialog, "usernameEdit")->setText(QStringLiteral("u"));
    QWidget *edit = dialog.findChild<QWidget *>(field);
    QVERIFY(edit);
    // The jump hosts are a single line and the other two fields are multi-line editors, so the
    // setter depends on the class found.
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        line->setText(text);
    else
        qobject_cast<QPlainTextEdit *>(edit)->setPlainText(text);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Name, host and user are valid, so the refusal can only come from the field set above.
    dialog.accept();
    QCOMPARE(dialog.errorText(), message);
    auto *pages = this->field<QTabWidget>(dialog, "profilePages");
    // The page must be in front before the focus can arrive, since a field on a hidden page cannot
    // take it.
    QCOMPARE(pages->currentIndex(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
}

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestProfileDialog)
#include "tst_profiledialog.moc"
