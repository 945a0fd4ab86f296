/*
 * Checks that a profile's protocol text picks the right session kind, and that a kind registered
 * from outside can drive a whole tab. A kind of the tests' own goes into the registry once, before
 * the other tests, and a raw pointer to it is kept so that they can compare addresses and read
 * what it recorded. The lookup test just asks the registry. The tab test lets a real tab build its
 * surface, ask for a password and connect through that kind.
 */
#include "CredentialBar.h"
#include "FallbackSessionKind.h"
#include "RdpSessionKind.h"
#include "SessionKinds.h"
#include "SessionTabTestUtil.h"
#include "SshSessionKind.h"
#include "TextViewSurface.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// A kind of the tests' own, for a protocol the program gives none: everything the tab does
// with it comes from here.
class NoteKind : public SessionKind
{
public:
    SessionSurface *createSurface(SessionTab *tab, const QFont &font) const override
    {
        ++surfaces;
        return new TextViewSurface(tab, font, QStringLiteral("Notes appear here."));
    }
    std::unique_ptr<SessionBackend> createBackend(const Profile &profile,
                                                  SessionSurface *) const override
    {
        auto made = std::make_unique<RecordingBackend>(profile);
        // The caller gets ownership, so this pointer is valid just as long as the caller keeps the
        // backend alive.
        backend = made.get();
        return made;
    }
    BackendThread backendThread() const override { return BackendThread::Worker; }
    CredentialStep credentialStep(const Profile &) const override
    {
        // Asks for a password whatever the profile holds, so the tab has to show its prompt before
        // it connects.
        return CredentialStep::Password;
    }
    QString passwordQuestion(const Profile &profile) const override
    {
        return QStringLiteral("Note password for %1:").arg(profile.host);
    }
    bool reconnectsByDefault(const SessionPreferences &) const override { return false; }

    // Mutable because the overridden methods that fill these two are const.
    mutable int surfaces = 0;
    mutable RecordingBackend *backend = nullptr;
};

} // namespace

class TestSessionKinds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void profilesFindTheirKind_data();
    void profilesFindTheirKind();
    void registeredKindRunsTheTab();

private:
    NoteKind *m_noteKind = nullptr;
};

void TestSessionKinds::initTestCase()
{
    auto noteKind = std::make_unique<NoteKind>();
    // Taken before the move below, which leaves the local pointer empty.
    m_noteKind = noteKind.get();
    SessionKinds::add(Protocol::Vnc, std::move(noteKind));
}

void TestSessionKinds::profilesFindTheirKind_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("kind");
    QTest::newRow("SSH") << "SSH"
                         << "ssh";
    QTest::newRow("rdp in lower case") << "rdp"
                                       << "rdp";
    QTest::newRow("registered by a test") << "VNC"
                                          << "note";
    // The same rule as the backend factory's: blanks around a name make another protocol.
    QTest::newRow("RDP with blanks") << " RDP "
                                     << "fallback";
    QTest::newRow("unknown text") << "Telnet"
                                  << "fallback";
    QTest::newRow("empty") << ""
                           << "fallback";
}

void TestSessionKinds::profilesFindTheirKind()
{
    QFETCH(QString, protocol);
    QFETCH(QString, kind);
    Profile profile = testProfile(protocol);
    const SessionKind *found = &SessionKinds::forProfile(profile);
    // The tests' kind is told by its address, so "note" also proves that the registry returns the
    // registered object itself.
    const QString name = dynamic_cast<const SshSessionKind *>(found) ? QStringLiteral("ssh")
            : dynamic_cast<const RdpSessionKind *>(found)            ? QStringLiteral("rdp")
            : found == m_noteKind                                    ? QStringLiteral("note")
            : dynamic_cast<const FallbackSessionKind *>(found)       ? QStringLiteral("fallback")
                                                                     : QStringLiteral("other");
    QCOMPARE(name, kind);
}

void TestSessionKinds::registeredKindRunsTheTab()
{
    Profile profile = testProfile(QStringLiteral("VNC"));
    profile.host = QStringLiteral("notes.example");
    SessionTab tab(profile, SessionPreferences());
    tab.show();
    QCOMPARE(&tab.kind(), static_cast<const SessionKind *>(m_noteKind));
    // The count lasts as long as the kind, across tests. It is 1 here because the lookup test
    // builds no tab.
    QCOMPARE(m_noteKind->surfaces, 1);
    QVERIFY(tab.hasTerminalSurface());

    auto *bar = tab.findChild<CredentialBar *>();
    QTRY_VERIFY(bar->isPromptPending());
    QCOMPARE(bar->promptLabel()->text(), QStringLiteral("Note password for notes.example:"));
    bar->passwordField()->setText(QStringLiteral("secret"));
    bar->connectButton()->click();
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    QVERIFY(m_noteKind->backend);
    // The typed password comes first in the entry and the known hosts policy last.
    QCOMPARE(m_noteKind->backend->calls().filter(QStringLiteral("connect ")),
             QStringList({QStringLiteral("connect secret||Ask")}));
}

QTEST_MAIN(TestSessionKinds)
#include "tst_sessionkinds.moc"
