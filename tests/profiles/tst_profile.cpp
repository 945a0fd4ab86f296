/*
 * Pins down how profile fields are brought to their canonical form, and that Profile can be found
 * and copied through Qt's meta-type system. Nearly all tests are tables: a _data slot adds input
 * and expected text, and the slot of the same name calls one function for each row. The
 * normalizers build on each other, since normalizeAuthMode expects a protocol already in canonical
 * form and hostWithPort adds the brackets that normalizeHost removes. Inputs that are already
 * canonical must come back unchanged.
 */
#include "Profile.h"

#include <QTest>

using Normalizer = QString (*)(const QString &);
// Lets a function pointer be stored in a test table and fetched again, so one test can serve
// several normalizers.
Q_DECLARE_METATYPE(Normalizer)

class TestProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enumerations_data();
    void enumerations();
    void authMode_data();
    void authMode();
    void folderPath_data();
    void folderPath();
    void joinFolderPath_data();
    void joinFolderPath();
    void tags_data();
    void tags();
    void hostWithPort_data();
    void hostWithPort();
    void metaTypeIsKnownByName();
};

// An IPv6 address contains colons itself, so it needs brackets to set the port apart: "::1:42041"
// could be read as an address alone. IPv4 addresses and names are joined to the port directly.
void TestProfile::hostWithPort_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");
    QTest::newRow("IPv6") << "::1"
                          << "[::1]:42041";
    QTest::newRow("IPv4") << "127.0.0.1"
                          << "127.0.0.1:42041";
    QTest::newRow("name") << "server.example"
                          << "server.example:42041";
}

void TestProfile::hostWithPort()
{
    QFETCH(QString, host);
    QFETCH(QString, expected);
    // The test slot has the same name and would be found first, so "::" is needed to call the
    // function under test.
    QCOMPARE(::hostWithPort(host, 42041), expected);
}

// The function to call is a column of the table. The four choice normalizers trim, ignore case and
// return the canonical spelling, or a default for anything unknown: SSH, Ask, Negotiate or
// Balanced. normalizeHost has no default and returns a name it does not change.
void TestProfile::enumerations_data()
{
    QTest::addColumn<Normalizer>("normalize");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // The typed constant gives the row a value of exactly the column's type, which the bare
    // function name would not.
    const Normalizer protocol = normalizeProtocol;
    QTest::newRow("protocol empty") << protocol << ""
                                    << "SSH";
    // A null string is a separate case from the empty one above and must get the same default.
    QTest::newRow("protocol null") << protocol << QString() << "SSH";
    QTest::newRow("protocol ftp") << protocol << "ftp"
                                  << "SSH";
    QTest::newRow("protocol SSH2 is no prefix match") << protocol << "SSH2"
                                                      << "SSH";
    QTest::newRow("protocol Telnet") << protocol << "Telnet"
                                     << "SSH";
    // Three things happen at once: blanks and the tab are trimmed, case is ignored, and the result
    // has the canonical spelling and not the one entered.
    QTest::newRow("protocol rdp padded") << protocol << "  rdp \t"
                                         << "RDP";
    QTest::newRow("protocol vnc leading blank") << protocol << " vnc"
                                                << "VNC";
    QTest::newRow("protocol canonical") << protocol << "RDP"
                                        << "RDP";

    const Normalizer knownHosts = normalizeKnownHostsPolicy;
    QTest::newRow("known hosts accept new") << knownHosts << "accept new"
                                            << "Accept New";
    // The blank inside the name counts, so the hyphenated spelling that OpenSSH uses for its own
    // option is unknown here and falls back to Ask.
    QTest::newRow("known hosts hyphen") << knownHosts << "Accept-new"
                                        << "Ask";
    QTest::newRow("known hosts underscore") << knownHosts << "accept_new"
                                            << "Ask";
    QTest::newRow("known hosts strict") << knownHosts << " STRICT "
                                        << "Strict";
    QTest::newRow("known hosts ignore") << knownHosts << "ignore"
                                        << "Ignore";
    QTest::newRow("known hosts empty") << knownHosts << ""
                                       << "Ask";

    const Normalizer security = normalizeRdpSecurityMode;
    QTest::newRow("security tls") << security << "tls"
                                  << "TLS";
    QTest::newRow("security nla") << security << "Nla"
                                  << "NLA";
    // RDP is a valid security mode as well as a protocol, and each normalizer knows only its own
    // list.
    QTest::newRow("security rdp") << security << " rdp"
                                  << "RDP";
    // An unknown mode falls back to Negotiate and is not mapped to a related one.
    QTest::newRow("security CredSSP") << security << "CredSSP"
                                      << "Negotiate";
    QTest::newRow("security empty") << security << ""
                                    << "Negotiate";

    const Normalizer performance = normalizeRdpPerformanceProfile;
    QTest::newRow("performance auto detect") << performance << "AUTO DETECT"
                                             << "Auto Detect";
    QTest::newRow("performance best quality") << performance << "best quality"
                                              << "Best Quality";
    QTest::newRow("performance best performance") << performance << " Best performance "
                                                  << "Best Performance";
    // Blanks are trimmed at the ends but not ignored inside, so the joined spelling is unknown and
    // becomes Balanced.
    QTest::newRow("performance no blank") << performance << "BestQuality"
                                          << "Balanced";
    QTest::newRow("performance empty") << performance << ""
                                       << "Balanced";

    const Normalizer host = normalizeHost;
    // An IPv6 host is kept without brackets, because hostWithPort adds them: "[::1]" becomes "::1"
    // here and "[::1]:42041" there.
    QTest::newRow("host bracketed IPv6") << host << " [::1] "
                                         << "::1";
    QTest::newRow("host bracketed full IPv6") << host << "[2001:db8::7]"
                                              << "2001:db8::7";
    QTest::newRow("host plain IPv6") << host << "fe80::1"
                                     << "fe80::1";
    // Brackets are removed only around an IPv6 address. Around a name, or around nothing, they
    // stay as entered.
    QTest::newRow("host name in brackets") << host << "[server]"
                                           << "[server]";
    QTest::newRow("host empty brackets") << host << "[]"
                                         << "[]";
    QTest::newRow("host name") << host << " server.example "
                               << "server.example";
}

void TestProfile::enumerations()
{
    QFETCH(Normalizer, normalize);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(normalize(input), expected);
}

// Private Key survives only together with SSH; each other combination in the table ends as
// Password. The mode itself is trimmed and compared without case, like the other choices.
void TestProfile::authMode_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("authMode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ssh private key padded") << "SSH"
                                            << "  private key "
                                            << "Private Key";
    QTest::newRow("ssh canonical key") << "SSH"
                                       << "Private Key"
                                       << "Private Key";
    QTest::newRow("ssh password") << "SSH"
                                  << "Password"
                                  << "Password";
    QTest::newRow("ssh unknown") << "SSH"
                                 << "Kerberos"
                                 << "Password";
    QTest::newRow("ssh no blank") << "SSH"
                                  << "PrivateKey"
                                  << "Password";
    QTest::newRow("ssh empty") << "SSH"
                               << ""
                               << "Password";
    // A key mode left over from SSH must not stay when the profile's protocol is another one.
    QTest::newRow("rdp key") << "RDP"
                             << "Private Key"
                             << "Password";
    QTest::newRow("vnc key") << "VNC"
                             << "Private Key"
                             << "Password";
    // Unlike the mode, the protocol is neither trimmed nor compared without case. A caller with
    // raw input has to run normalizeProtocol first, or "ssh" with a key turns into Password.
    QTest::newRow("protocol compared exactly") << "ssh"
                                               << "Private Key"
                                               << "Password";
    QTest::newRow("protocol not trimmed") << " SSH"
                                          << "Private Key"
                                          << "Password";
}

void TestProfile::authMode()
{
    QFETCH(QString, protocol);
    QFETCH(QString, authMode);
    QFETCH(QString, expected);
    QCOMPARE(normalizeAuthMode(protocol, authMode), expected);
}

void TestProfile::folderPath_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("lone slash") << "/"
                                << "";
    // When no segment is left the result is the empty string, the same as for no folder at all.
    QTest::newRow("only separators and blanks") << " / \\ //\\ / "
                                                << "";
    QTest::newRow("mixed separators") << "  Prod \\ Web // eu /  "
                                      << "Prod/Web/eu";
    QTest::newRow("blank middle segment") << "a/ /b"
                                          << "a/b";
    // Only blanks at the ends of a segment go; those inside a folder name are part of it.
    QTest::newRow("inner blanks kept") << "Team A/Sub B"
                                       << "Team A/Sub B";
    // Case is kept and equal names are not merged, unlike in tags: a folder may contain one that
    // differs only in case.
    QTest::newRow("case kept") << "prod/PROD"
                               << "prod/PROD";
    QTest::newRow("single") << "Prod"
                            << "Prod";
    // Nearly canonical paths, one flaw each.
    QTest::newRow("trailing blank") << "Prod/Web "
                                    << "Prod/Web";
    QTest::newRow("leading tab") << "\tProd/Web"
                                 << "Prod/Web";
    QTest::newRow("blank before slash") << "Prod /Web"
                                        << "Prod/Web";
    QTest::newRow("blank after slash") << "Prod/ Web"
                                       << "Prod/Web";
    // The no-break space counts as a blank too, so comparing with the ordinary space alone would
    // leave it in the segment.
    QTest::newRow("no-break space after slash") << QStringLiteral("Prod/\u00a0Web") << "Prod/Web";
    QTest::newRow("backslash") << "Prod\\Web"
                               << "Prod/Web";
    QTest::newRow("double slash") << "Prod//Web"
                                  << "Prod/Web";
    QTest::newRow("leading slash") << "/Prod"
                                   << "Prod";
    QTest::newRow("trailing slash") << "Prod/"
                                    << "Prod";
}

void TestProfile::folderPath()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(normalizeFolderPath(input), expected);
}

// Both parts are cleaned before they are joined, and an empty part adds no separator.
void TestProfile::joinFolderPath_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("expected");

    // A child of nothing but blanks yields the parent itself, without a trailing slash.
    QTest::newRow("blank child") << "Prod"
                                 << "   "
                                 << "Prod";
    QTest::newRow("empty parent") << ""
                                  << "Web"
                                  << "Web";
    QTest::newRow("both empty") << ""
                                << "/"
                                << "";
    // The parent's trailing slash and the child's leading backslash must not produce an empty
    // level between them.
    QTest::newRow("separators cleaned") << "Prod/"
                                        << "\\Web\\eu"
                                        << "Prod/Web/eu";
    // A child may be a path of its own, and each of its segments becomes a level.
    QTest::newRow("child adds two levels") << "Prod"
                                           << "a/b"
                                           << "Prod/a/b";
    // Folder names may look like QString::arg markers. Filling "%1/%2" by two chained arg() calls
    // would first give "%2/%2" and then "%1/%1", instead of the names as they are.
    QTest::newRow("placeholders are literal") << "%2"
                                              << "%1"
                                              << "%2/%1";
}

void TestProfile::joinFolderPath()
{
    QFETCH(QString, parent);
    QFETCH(QString, child);
    QFETCH(QString, expected);
    // Qualified for the same reason as in hostWithPort: the slot's own name hides the function.
    QCOMPARE(::joinFolderPath(parent, child), expected);
}

// Tags are split at commas and trimmed, and empty ones are dropped, as are repeats that differ
// only in case. The rest are joined with a comma and one blank, in the order entered.
void TestProfile::tags_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("commas and blanks") << " , ,, ,  "
                                       << "";
    QTest::newRow("single") << "db"
                            << "db";
    // Only the comma separates tags, so a tag may consist of several words.
    QTest::newRow("inner blank") << "data center"
                                 << "data center";
    // "web " is a repeat of "web", and "PROD" repeats "Prod" despite its case. The spelling
    // entered first is the one that stays.
    QTest::newRow("first form wins") << "web, Prod,web , PROD"
                                     << "web, Prod";
    // The user's order is kept, so a repeat must be found without sorting the list.
    QTest::newRow("not sorted") << "zeta,alpha"
                                << "zeta, alpha";
    QTest::newRow("trimmed and rejoined") << "  web ,  db  ,,eu"
                                          << "web, db, eu";
    // Canonical input must come back as it is, so applying the function twice changes nothing
    // more.
    QTest::newRow("canonical list") << "web, db, eu"
                                    << "web, db, eu";
    // Nearly canonical lists, one flaw each.
    QTest::newRow("no blank after comma") << "web,db"
                                          << "web, db";
    QTest::newRow("two blanks after comma") << "web,  db"
                                            << "web, db";
    QTest::newRow("blank before comma") << "web , db"
                                        << "web, db";
    QTest::newRow("tab after comma") << "web,\tdb"
                                     << "web, db";
    QTest::newRow("leading blank") << " web, db"
                                   << "web, db";
    QTest::newRow("trailing blank") << "web, db "
                                    << "web, db";
    QTest::newRow("trailing comma") << "web, db,"
                                    << "web, db";
    QTest::newRow("empty middle tag") << "web, , db"
                                      << "web, db";
    // The repeat is compared with all earlier tags, not just with its neighbour.
    QTest::newRow("late duplicate") << "web, db, eu, WEB"
                                    << "web, db, eu";
    // Case is ignored for letters outside ASCII as well, so an ASCII-only comparison would keep
    // both.
    QTest::newRow("non-ASCII duplicate")
            << QStringLiteral("\u00c9t\u00e9, \u00e9t\u00e9") << QStringLiteral("\u00c9t\u00e9");
    QTest::newRow("no-break space after comma") << QStringLiteral("web,\u00a0db") << "web, db";
    // Nineteen tags go in and the last repeats the first in another case, so eighteen remain.
    QTest::newRow("many tags, one repeated")
            << "a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, A"
            << "a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r";
}

void TestProfile::tags()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(normalizeTags(input), expected);
}

void TestProfile::metaTypeIsKnownByName()
{
    // Called twice on purpose: a repeated registration must do no harm and leave the type as it
    // was.
    registerProfileMetaType();
    registerProfileMetaType();
    // Looking a type up by name works only once it is registered, which is why this follows the
    // calls above.
    const QMetaType type = QMetaType::fromName("Profile");
    QVERIFY(type.isValid());
    // The name must lead to the same type that the compiler's Profile has, not just to some valid
    // one.
    QCOMPARE(type, QMetaType::fromType<Profile>());

    // Queued delivery copies the value through the meta-type system.
    Profile profile;
    profile.name = QStringLiteral("web");
    // The variant is built from a type and an untyped pointer and makes its own copy. Reading the
    // name back shows that the copy holds the data.
    const QVariant copy = QVariant(type, &profile);
    QCOMPARE(copy.value<Profile>().name, QStringLiteral("web"));
}

// These tests need no window, so the macro creates only a QCoreApplication and they run without a
// display.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
