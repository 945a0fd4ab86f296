/*
 * Checks the RDP backend's translation functions against fixed expected values: Qt keys and X
 * keycodes to scan codes, wheel deltas to pointer flags, error codes to messages, and profile
 * fields to FreeRDP settings. Most checks come in pairs, where a `_data` slot fills a table and
 * the slot of the same name runs once per row, fetching its columns by name. The input, wheel,
 * error text and clipboard checks are calls on plain values, while the settings checks write into
 * a fresh `rdpSettings`, read it back through the FreeRDP getters and free it. No connection is
 * opened at any point.
 */
#include "RdpClipboard.h"
#include "RdpDisplayControl.h"
#include "RdpErrorText.h"
#include "RdpInputTranslator.h"
#include "RdpPreferences.h"
#include "RdpSettingsMapper.h"
#include "RdpXkbKeycodes.h"

#include <QtTest>

#include <freerdp/freerdp.h>
#include <freerdp/settings.h>

// The pure translation tables of the RDP backend: keys, wheel, error texts, settings mapping.
class TestRdpTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots through the meta-object and pairs them by name: `keyScancode_data`
    // runs first and `keyScancode` then runs for each row. Both names of a pair must be changed
    // together, or the test runs without its table and its first QFETCH fails.
    void keyScancode_data();
    void keyScancode();
    void nativeScanCode_data();
    void nativeScanCode();
    void xkbKeycode_data();
    void xkbKeycode();
    void xkbPlatforms_data();
    void xkbPlatforms();
    void wheelSteps_data();
    void wheelSteps();
    void connectErrorText_data();
    void connectErrorText();
    void disconnectReason_data();
    void disconnectReason();
    void normalDisconnectCodes();
    void errorDetail();
    void changedCertificateText();
    void userDomainSplit_data();
    void userDomainSplit();
    void sizeAndScaleClamps();
    void monitorGeometry();
    void clipboardPayload_data();
    void clipboardPayload();
    void securityModeSettings_data();
    void securityModeSettings();
    void performanceProfileSettings_data();
    void performanceProfileSettings();
    void configureLogsWithoutPassword();
    void codecChoiceSettings_data();
    void codecChoiceSettings();
};

void TestRdpTranslation::keyScancode_data()
{
    // Column types must match the streamed values exactly, because Qt Test checks the type of each
    // cell at run time. That is why the rows cast `Qt::Key` to int and write the codes with a `u`
    // suffix.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<uint>("native");
    QTest::addColumn<uint>("code");

    QTest::newRow("letter C") << int(Qt::Key_C) << false << 0u << 0x2Eu;
    // The keypad flag matters only for keys that also exist on the keypad, so a letter keeps its
    // normal code when the flag is set. The digit 5 does change, from 0x06 to 0x4C.
    QTest::newRow("letter with keypad bit") << int(Qt::Key_Z) << true << 0u << 0x2Cu;
    QTest::newRow("digit 5") << int(Qt::Key_5) << false << 0u << 0x06u;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << true << 0u << 0x4Cu;
    // Bit 0x100 marks an extended scan code, one that a PC keyboard sends with the E0 prefix. The
    // keypad slash has the base code 0x35, so the result is 0x100 + 0x35 = 0x135.
    QTest::newRow("keypad slash is extended") << int(Qt::Key_Slash) << true << 0u << 0x135u;
    // An asterisk off the keypad has no entry and gives 0, the result for a key that cannot be
    // translated. The keypad asterisk in the next row has a key of its own, 0x37.
    QTest::newRow("asterisk only on keypad") << int(Qt::Key_Asterisk) << false << 0u << 0u;
    QTest::newRow("keypad asterisk") << int(Qt::Key_Asterisk) << true << 0u << 0x37u;
    // Qt reports both Control keys as `Key_Control`, so only the native code can tell them apart:
    // 0x1D is the left key and 0xE01D becomes 0x11D, the right one. Without a native code the left
    // key is assumed.
    QTest::newRow("control from native left") << int(Qt::Key_Control) << false << 0x1Du << 0x1Du;
    QTest::newRow("control from native right")
            << int(Qt::Key_Control) << false << 0xE01Du << 0x11Du;
    QTest::newRow("control without native") << int(Qt::Key_Control) << false << 0u << 0x1Du;
    QTest::newRow("right shift") << int(Qt::Key_Shift) << false << 0x36u << 0x36u;
    // A native code that is not one of the Shift keys must not be passed through. Here 0x99 is
    // ignored and the result is the left Shift, 0x2A.
    QTest::newRow("shift fallback") << int(Qt::Key_Shift) << false << 0x99u << 0x2Au;
    QTest::newRow("right meta") << int(Qt::Key_Meta) << false << 0xE05Cu << 0x15Cu;
    QTest::newRow("meta fallback") << int(Qt::Key_Meta) << false << 0u << 0x15Bu;
    QTest::newRow("return") << int(Qt::Key_Return) << false << 0x1Cu << 0x1Cu;
    // The main Enter key and the keypad one differ only in the extended bit. Either sign is enough
    // to choose 0x11C: the prefixed native code in this row, or the keypad flag in the next.
    QTest::newRow("return from keypad native") << int(Qt::Key_Return) << false << 0xE01Cu << 0x11Cu;
    QTest::newRow("keypad return") << int(Qt::Key_Return) << true << 0u << 0x11Cu;
    QTest::newRow("pause") << int(Qt::Key_Pause) << false << 0u << 0x146u;
    QTest::newRow("home") << int(Qt::Key_Home) << false << 0u << 0x147u;
    // The navigation keys and the keypad share base codes, so Home is 0x147 while the keypad's
    // Home is the same code without the extended bit, 0x47.
    QTest::newRow("keypad home") << int(Qt::Key_Home) << true << 0u << 0x47u;
    QTest::newRow("F1") << int(Qt::Key_F1) << false << 0u << 0x3Bu;
    QTest::newRow("F10") << int(Qt::Key_F10) << false << 0u << 0x44u;
    // The function keys are not one continuous run. F1 to F10 span 0x3B to 0x44, F12 sits apart at
    // 0x58, and F13 to F24 span 0x64 to 0x6F, so a single base plus offset cannot cover them.
    QTest::newRow("F12") << int(Qt::Key_F12) << false << 0u << 0x58u;
    QTest::newRow("F13") << int(Qt::Key_F13) << false << 0u << 0x64u;
    QTest::newRow("F24") << int(Qt::Key_F24) << false << 0u << 0x6Fu;
    QTest::newRow("tilde") << int(Qt::Key_AsciiTilde) << false << 0u << 0x29u;
    QTest::newRow("unlisted key") << int(Qt::Key_Eacute) << false << 0u << 0u;
}

void TestRdpTranslation::keyScancode()
{
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(uint, native);
    QFETCH(uint, code);
    QCOMPARE(RdpInputTranslator::qtKeyToScancode(key, keypad, native), code);
}

void TestRdpTranslation::nativeScanCode_data()
{
    QTest::addColumn<uint>("native");
    QTest::addColumn<uint>("code");

    QTest::newRow("zero") << 0u << 0u;
    QTest::newRow("plain") << 0x1Eu << 0x1Eu;
    // The E0 prefix is accepted at three positions in the native value. 0xE04B0000, 0x00E04D00 and
    // 0xE048 each reduce to the byte after the prefix plus 0x100, giving 0x14B, 0x14D and 0x148.
    QTest::newRow("prefix in top byte") << 0xE04B0000u << 0x14Bu;
    QTest::newRow("prefix in third byte") << 0x00E04D00u << 0x14Du;
    QTest::newRow("prefix in second byte") << 0xE048u << 0x148u;
    // A value that already carries 0x01 above the code is in the result's own form, so 0x0150
    // comes back unchanged.
    QTest::newRow("0x01 prefix") << 0x0150u << 0x150u;
    // Num Lock and the right Shift lose the extended bit even when the native value has the
    // prefix, so 0xE045 gives 0x45 and not 0x145. The right Shift is already distinct from the
    // left one by its base code, 0x36 against 0x2A.
    QTest::newRow("extended numlock") << 0xE045u << 0x45u;
    QTest::newRow("extended right shift") << 0xE036u << 0x36u;
    // A prefix with no code behind it counts as no key and gives 0, rather than a bare 0x100.
    QTest::newRow("prefix with zero code") << 0xE000u << 0u;
}

void TestRdpTranslation::nativeScanCode()
{
    QFETCH(uint, native);
    QFETCH(uint, code);
    QCOMPARE(RdpInputTranslator::nativeScanCodeToRdp(native), code);
}

// Keycodes and key values as an X11 session reports them for a US and a French layout.
void TestRdpTranslation::xkbKeycode_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<uint>("keycode");
    QTest::addColumn<uint>("code");

    const int shift = Qt::ShiftModifier;
    // For the main block the scan code is the X keycode minus 8, so keycode 10 gives 0x02. The Qt
    // key is the shifted character `!`, which says nothing reliable about the position, so the
    // keycode has to decide.
    QTest::newRow("Shift+1 gives !") << int(Qt::Key_Exclam) << shift << 10u << 0x02u;
    QTest::newRow("Shift+comma gives <") << int(Qt::Key_Less) << shift << 59u << 0x33u;
    // The same Qt key as in the row above gives another code because it comes from another
    // physical key: 94 - 8 = 86 = 0x56, against 59 - 8 = 51 = 0x33.
    QTest::newRow("key beside left Shift") << int(Qt::Key_Less) << 0 << 94u << 0x56u;
    QTest::newRow("French e acute on the 2 key") << int(Qt::Key_Eacute) << 0 << 11u << 0x03u;
    QTest::newRow("dead circumflex") << int(Qt::Key_Dead_Circumflex) << 0 << 34u << 0x1Au;
    // Extended keys do not follow the minus 8 rule. Keycode 105 would give 97, or 0x61, but the
    // expected code is 0x11D, so such keys need entries of their own.
    QTest::newRow("right Control") << int(Qt::Key_Control) << 0 << 105u << 0x11Du;
    QTest::newRow("right Shift") << int(Qt::Key_Shift) << shift << 62u << 0x36u;
    QTest::newRow("left Shift") << int(Qt::Key_Shift) << shift << 50u << 0x2Au;
    QTest::newRow("right Alt") << int(Qt::Key_Alt) << 0 << 108u << 0x138u;
    QTest::newRow("right Meta") << int(Qt::Key_Meta) << 0 << 134u << 0x15Cu;
    QTest::newRow("keypad Enter as Return") << int(Qt::Key_Return) << 0 << 104u << 0x11Cu;
    QTest::newRow("keypad 5 without Num Lock") << int(Qt::Key_Clear) << 0 << 84u << 0x4Cu;
    // The key's position, whatever the local layout puts on it: the server has the same layout.
    QTest::newRow("German z on the Y key") << int(Qt::Key_Z) << 0 << 29u << 0x15u;
    QTest::newRow("German y on the Z key") << int(Qt::Key_Y) << 0 << 52u << 0x2Cu;
    QTest::newRow("French a on the Q key") << int(Qt::Key_A) << 0 << 24u << 0x10u;
    QTest::newRow("French m beside L") << int(Qt::Key_M) << 0 << 47u << 0x27u;
    QTest::newRow("German minus") << int(Qt::Key_Minus) << 0 << 61u << 0x35u;
    QTest::newRow("German Shift+7 gives /") << int(Qt::Key_Slash) << shift << 16u << 0x08u;
    QTest::newRow("AltGr") << int(Qt::Key_AltGr) << 0 << 108u << 0x138u;
    // Here the key wins over the position: keycode 92 is not the one of the physical key in the
    // row above, yet `Key_AltGr` must still come out as the right Alt, 0x138.
    QTest::newRow("virtual AltGr of a typing tool") << int(Qt::Key_AltGr) << 0 << 92u << 0x138u;
    QTest::newRow("Pause") << int(Qt::Key_Pause) << 0 << 127u << 0x146u;
    // With a keycode present but no scan code for it, the result is 0. There is no fallback to the
    // letter's own code, although `qtKeyToScancode` can translate letters without any native
    // value.
    QTest::newRow("letter through a spare keycode") << int(Qt::Key_A) << 0 << 255u << 0u;
    QTest::newRow("character on a key beyond the PC keyboard") << 0x167 << 0 << 248u << 0u;
    QTest::newRow("keycode without a scan code") << int(Qt::Key_unknown) << 0 << 255u << 0u;
    // X keycodes below 9 belong to no key, since 8 - 8 = 0 is not a valid scan code.
    QTest::newRow("below the first keycode") << int(Qt::Key_unknown) << 0 << 8u << 0u;
}

void TestRdpTranslation::xkbKeycode()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(uint, keycode);
    QFETCH(uint, code);
    // The path under test has two steps: the keycode is turned into a scan code, then that result
    // is weighed against the Qt key and modifiers. The last argument says that a keycode was
    // supplied, which a scan code of 0 alone could not show, because an unknown keycode gives 0 as
    // well.
    QCOMPARE(RdpInputTranslator::keyScanCode(key, modifiers, RdpXkbKeycodes::toScanCode(keycode),
                                             keycode != 0),
             code);
}

void TestRdpTranslation::xkbPlatforms_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("xkb");

    QTest::newRow("X11") << "xcb" << true;
    QTest::newRow("Wayland") << "wayland" << true;
    // Qt has several Wayland platform plugins with names of this form, so comparing with "wayland"
    // alone would miss this one and its keycodes would not be read as XKB ones.
    QTest::newRow("Wayland with EGL") << "wayland-egl" << true;
    QTest::newRow("offscreen") << "offscreen" << false;
    QTest::newRow("Windows") << "windows" << false;
    QTest::newRow("none") << "" << false;
}

void TestRdpTranslation::xkbPlatforms()
{
    QFETCH(QString, platform);
    QFETCH(bool, xkb);
    QCOMPARE(RdpXkbKeycodes::platformUsesXkbKeycodes(platform), xkb);
}

void TestRdpTranslation::wheelSteps_data()
{
    QTest::addColumn<int>("deltaX");
    QTest::addColumn<int>("deltaY");
    QTest::addColumn<QList<quint16>>("flags");

    // Each list entry is one wheel event of 120 units, so a delta of 240 gives two. In 0x0278,
    // 0x0200 marks the vertical wheel and 0x78 is the 120 units of rotation.
    QTest::newRow("two up") << 0 << 240 << QList<quint16> {0x0278, 0x0278};
    // A delta smaller than a full notch still produces one whole step, so fine scrolling is not
    // lost: 60 gives the same single event as 120 would.
    QTest::newRow("fine wheel") << 0 << 60 << QList<quint16> {0x0278};
    // Downward rotation is a nine-bit two's complement number: -120 is 512 - 120 = 392 = 0x188,
    // and with the 0x0200 wheel flag that makes 0x0388. The horizontal wheel uses 0x0400 instead,
    // so left is 0x0588.
    QTest::newRow("three down") << 0 << -360 << QList<quint16> {0x0388, 0x0388, 0x0388};
    QTest::newRow("horizontal") << 120 << 0 << QList<quint16> {0x0478};
    QTest::newRow("horizontal left") << -120 << 0 << QList<quint16> {0x0588};
    // When both axes move, the vertical events come before the horizontal ones. The comparison
    // covers the order of the list, not just its content.
    QTest::newRow("vertical first") << -120 << 120 << QList<quint16> {0x0278, 0x0588};
    QTest::newRow("none") << 0 << 0 << QList<quint16> {};
}

void TestRdpTranslation::wheelSteps()
{
    QFETCH(int, deltaX);
    QFETCH(int, deltaY);
    QFETCH(QList<quint16>, flags);
    QCOMPARE(RdpInputTranslator::wheelFlags(deltaX, deltaY), flags);
}

void TestRdpTranslation::connectErrorText_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");

    const QString auth = QStringLiteral("Authentication failed. Check username and password.");
    QTest::newRow("pre-connect") << 0x20001u
                                 << "A local RDP client configuration error prevented the "
                                    "connection.";
    QTest::newRow("auth") << 0x20009u << auth;
    QTest::newRow("logon failure") << 0x20014u << auth;
    QTest::newRow("no credentials") << 0x2001Bu << auth;
    QTest::newRow("transport") << 0x2000Du << "Network transport failed while connecting.";
    QTest::newRow("locked out") << 0x20018u << "Account is locked out.";
    QTest::newRow("booting") << 0x2001Du << "The remote host is still booting. Try again shortly.";
    // The expected text is asked from the library at run time, so a changed wording in FreeRDP
    // does not break the row. It checks only that codes without a text of their own pass through.
    QTest::newRow("library text for 0x20002")
            << 0x20002u << QString::fromUtf8(freerdp_get_last_error_string(0x20002));
    QTest::newRow("unknown code falls back to the library")
            << 0x7ABCDEFu << QString::fromUtf8(freerdp_get_last_error_string(0x7ABCDEF));
}

void TestRdpTranslation::connectErrorText()
{
    QFETCH(uint, code);
    QFETCH(QString, text);
    // Guards the rows that take their text from the library: if it returned nothing, two empty
    // strings would compare equal and the row would pass without checking a message.
    QVERIFY(!text.isEmpty());
    QCOMPARE(RdpErrorText::describeConnectError(code), text);
}

void TestRdpTranslation::disconnectReason_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("logoff by user") << 0x1000Cu << "RDP session signed out.";
    QTest::newRow("remote disconnect") << 0x10001u << "RDP session disconnected by remote host.";
    // The same code has two wordings, depending on when it occurs. While connecting, 0x2000D is a
    // network transport failure; for a session that has ended it is a plain disconnect.
    QTest::newRow("transport") << 0x2000Du << "RDP session disconnected.";
    QTest::newRow("cancelled") << 0x2000Bu << "Connection cancelled.";
    QTest::newRow("window manager") << 0x10010u
                                    << "RDP session ended because the remote Windows session "
                                       "restarted.";
    QTest::newRow("other") << 0u << "RDP session ended.";
}

void TestRdpTranslation::disconnectReason()
{
    QFETCH(uint, code);
    QFETCH(QString, text);
    QCOMPARE(RdpErrorText::describeDisconnectReason(code), text);
}

void TestRdpTranslation::normalDisconnectCodes()
{
    const QList<quint32> normal
            = {0,       0x10001, 0x10005, 0x1000B, 0x1000C, 0x1000F, 0x10012,   0x10017,
               0x10018, 0x11196, 0x20006, 0x20008, 0x2000B, 0x2000D, 0xFFFFFFFF};
    // Codes are checked in a loop instead of a table, so the failing code is put into the message,
    // in hexadecimal. QVERIFY2 returns from the test at the first failure and later codes are then
    // not tried.
    for (quint32 code : normal)
        QVERIFY2(RdpErrorText::isNormalDisconnect(code), qPrintable(QString::number(code, 16)));
    const QList<quint32> failures = {0x10006, 0x1000D, 0x10013, 0x20009, 0x2000C, 0x20014};
    for (quint32 code : failures)
        QVERIFY2(!RdpErrorText::isNormalDisconnect(code), qPrintable(QString::number(code, 16)));
}

void TestRdpTranslation::errorDetail()
{
    QCOMPARE(RdpErrorText::formatErrorDetail(0x2000B),
             QStringLiteral("%1 (0x0002000b)")
                     .arg(QString::fromUtf8(freerdp_get_last_error_name(0x2000B))));
    // The number is padded to eight lower-case hex digits, so 0x7ABCDEF appears as 0x07abcdef.
    // Only the ending is compared, since the name before it is the library's choice for an unknown
    // code.
    QVERIFY(RdpErrorText::formatErrorDetail(0x7ABCDEF).endsWith(QLatin1String(" (0x07abcdef)")));
}

void TestRdpTranslation::changedCertificateText()
{
    const QString text
            = RdpErrorText::changedCertificateRefusal("host.example", 3390, "aa:bb", "cc:dd");
    QVERIFY(text.startsWith(QStringLiteral("Server certificate for host.example:3390 has "
                                           "changed since it was last trusted.")));
    QVERIFY(text.contains(QStringLiteral("Previously trusted fingerprint: aa:bb \u2014 now "
                                         "presented: cc:dd.")));
    // The store path is an optional last argument. When given, it appears in parentheses in the
    // message, which tells the user which file holds the old certificate.
    QVERIFY(RdpErrorText::changedCertificateRefusal("h", 1, "aa", "bb",
                                                    QStringLiteral("/store/server/h_1.pem"))
                    .contains(QStringLiteral("(/store/server/h_1.pem)")));
    // Null strings are accepted: a null host leaves the place before the colon empty, and a null
    // fingerprint is shown as "unknown".
    const QString unknown = RdpErrorText::changedCertificateRefusal(nullptr, 1, nullptr, nullptr);
    QVERIFY(unknown.startsWith(QStringLiteral("Server certificate for :1 has")));
    QVERIFY(unknown.contains(
            QStringLiteral("fingerprint: unknown \u2014 now presented: unknown.")));
}

void TestRdpTranslation::userDomainSplit_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<QString>("expectedDomain");

    QTest::newRow("backslash") << "CORP\\alice"
                               << ""
                               << "alice"
                               << "CORP";
    QTest::newRow("at sign, last one wins") << "a@b@corp.example"
                                            << ""
                                            << "a@b"
                                            << "corp.example";
    // A separator at the very start or end leaves one half empty, so it is not treated as a
    // separator and the whole name stays in the user field. This holds for both the backslash and
    // the at sign.
    QTest::newRow("leading backslash") << "\\alice"
                                       << ""
                                       << "\\alice"
                                       << "";
    QTest::newRow("trailing at sign") << "alice@"
                                      << ""
                                      << "alice@"
                                      << "";
    QTest::newRow("leading at sign") << "@corp"
                                     << ""
                                     << "@corp"
                                     << "";
    // A domain set in the profile turns the split off completely. The user name keeps its "CORP\"
    // prefix and is not shortened to "alice".
    QTest::newRow("profile domain wins") << "CORP\\alice"
                                         << "LAB"
                                         << "CORP\\alice"
                                         << "LAB";
    QTest::newRow("plain") << "alice"
                           << ""
                           << "alice"
                           << "";
}

void TestRdpTranslation::userDomainSplit()
{
    QFETCH(QString, user);
    QFETCH(QString, domain);
    QFETCH(QString, expectedUser);
    QFETCH(QString, expectedDomain);
    const auto split = RdpSettingsMapper::splitUserDomain(user, domain);
    QCOMPARE(split.user, expectedUser);
    QCOMPARE(split.domain, expectedDomain);
}

void TestRdpTranslation::sizeAndScaleClamps()
{
    using namespace RdpSettingsMapper;
    // Zero and negative sizes mean that no size is known and give the default 1280 x 720. A
    // positive size is limited to the allowed range instead, so a width of 100 becomes 640 and not
    // 1280.
    QCOMPARE(clampDesktopWidth(0), 1280);
    QCOMPARE(clampDesktopHeight(-5), 720);
    QCOMPARE(clampDesktopWidth(100), 640);
    QCOMPARE(clampDesktopHeight(100), 360);
    QCOMPARE(clampDesktopWidth(10000), 8192);
    QCOMPARE(clampDesktopHeight(5000), 4320);
    QCOMPARE(scaleFactorPercent(1.0), 100);
    // RDP device scaling knows only 100, 140 and 180 percent, so the factor is mapped to one of
    // these. The step from 100 to 140 lies above 1.2 and no higher than 1.25.
    QCOMPARE(scaleFactorPercent(1.2), 100);
    QCOMPARE(scaleFactorPercent(1.25), 140);
    QCOMPARE(scaleFactorPercent(1.5), 140);
    QCOMPARE(scaleFactorPercent(2.0), 180);
    QCOMPARE(authReasonName(0), QStringLiteral("NLA"));
    QCOMPARE(authReasonName(7), QStringLiteral("RDSTLS"));
    QCOMPARE(authReasonName(8), QStringLiteral("UNKNOWN"));
}

void TestRdpTranslation::monitorGeometry()
{
    // The size assumes 96 dots per inch times the scale: 1920 / 96 x 25.4 = 508 mm, and at scale
    // 2.0 half of that, 254 mm. The height of 1080 gives 285.75, so the result is rounded, not
    // cut, to 286.
    QCOMPARE(RdpDisplayControl::physicalMillimetres(1920, 1.0), 508);
    QCOMPARE(RdpDisplayControl::physicalMillimetres(1080, 1.0), 286);
    QCOMPARE(RdpDisplayControl::physicalMillimetres(1920, 2.0), 254);
    // Monitor widths in the display control channel must be even. An odd width is rounded down, so
    // it never exceeds the space available.
    QCOMPARE(RdpDisplayControl::evenMonitorWidth(1203), 1202);
    QCOMPARE(RdpDisplayControl::evenMonitorWidth(1204), 1204);
}

void TestRdpTranslation::clipboardPayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("text");

    // The payload is little-endian UTF-16, so each character of "hi" takes two bytes. The explicit
    // length is needed because QByteArray would otherwise stop at the first zero byte of the
    // literal.
    QTest::newRow("terminated") << QByteArray("h\0i\0\0\0", 6) << "hi";
    QTest::newRow("unterminated") << QByteArray("a\0b\0c\0", 6) << "abc";
    // Only whole two-byte units count: 7 bytes hold three characters and the last byte is dropped.
    // By the same rule a single byte gives an empty text.
    QTest::newRow("odd length") << QByteArray("a\0b\0c\0d", 7) << "abc";
    QTest::newRow("stops at first zero") << QByteArray("a\0\0\0b\0", 6) << "a";
    // Checks the byte order: E9 00 is U+00E9 and AC 20 is U+20AC. Swapped bytes would give other
    // characters.
    QTest::newRow("non-latin") << QByteArray("\xe9\0\xac\x20", 4) << QString::fromUtf8("é€");
    QTest::newRow("single byte") << QByteArray("x", 1) << "";
}

void TestRdpTranslation::clipboardPayload()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, text);
    QCOMPARE(RdpClipboard::textFromPayload(reinterpret_cast<const BYTE *>(payload.constData()),
                                           quint32(payload.size())),
             text);
}

void TestRdpTranslation::securityModeSettings_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("rdp");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("nla");
    QTest::addColumn<bool>("rdpLayer");

    QTest::newRow("negotiate") << "Negotiate" << true << true << true << false;
    QTest::newRow("nla") << "NLA" << false << false << true << false;
    QTest::newRow("tls, any case") << "tls" << false << true << false << false;
    // Only this mode turns on the RDP security layer flag. Negotiate also permits RDP security but
    // leaves the flag off, because the server may still choose TLS or NLA.
    QTest::newRow("rdp") << "RDP" << true << false << false << true;
    QTest::newRow("unknown falls back to negotiate") << "Kerberos" << true << true << true << false;
}

void TestRdpTranslation::securityModeSettings()
{
    QFETCH(QString, mode);
    QFETCH(bool, rdp);
    QFETCH(bool, tls);
    QFETCH(bool, nla);
    QFETCH(bool, rdpLayer);
    rdpSettings *settings = freerdp_settings_new(0);
    QVERIFY(settings);
    QVERIFY(RdpSettingsMapper::applySecurityMode(settings, mode));
    QCOMPARE(bool(freerdp_settings_get_bool(settings, FreeRDP_RdpSecurity)), rdp);
    QCOMPARE(bool(freerdp_settings_get_bool(settings, FreeRDP_TlsSecurity)), tls);
    QCOMPARE(bool(freerdp_settings_get_bool(settings, FreeRDP_NlaSecurity)), nla);
    QCOMPARE(bool(freerdp_settings_get_bool(settings, FreeRDP_UseRdpSecurityLayer)), rdpLayer);
    // These three values are the same in each mode: negotiation stays on even when a single
    // protocol is allowed, and the AAD and extended protocols are switched off explicitly.
    QVERIFY(freerdp_settings_get_bool(settings, FreeRDP_NegotiateSecurityLayer));
    QVERIFY(!freerdp_settings_get_bool(settings, FreeRDP_AadSecurity));
    QVERIFY(!freerdp_settings_get_bool(settings, FreeRDP_ExtSecurity));
    freerdp_settings_free(settings);
    // A null settings pointer must be reported as false, without being dereferenced.
    QVERIFY(!RdpSettingsMapper::applySecurityMode(nullptr, mode));
}

void TestRdpTranslation::performanceProfileSettings_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<uint>("type");
    QTest::addColumn<bool>("autoDetect");

    QTest::newRow("balanced") << "Balanced" << 4u << false;
    QTest::newRow("best quality") << "Best Quality" << 6u << false;
    QTest::newRow("best performance") << "best performance" << 1u << false;
    // Auto detect is the one profile that also turns on network detection. Connection type 7 tells
    // the server to measure the link, whereas the others name a fixed type.
    QTest::newRow("auto detect") << "Auto Detect" << 7u << true;
}

void TestRdpTranslation::performanceProfileSettings()
{
    QFETCH(QString, profile);
    QFETCH(uint, type);
    QFETCH(bool, autoDetect);
    rdpSettings *settings = freerdp_settings_new(0);
    QVERIFY(settings);
    QVERIFY(RdpSettingsMapper::applyPerformanceProfile(settings, profile));
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_ConnectionType), type);
    QCOMPARE(bool(freerdp_settings_get_bool(settings, FreeRDP_NetworkAutoDetect)), autoDetect);
    freerdp_settings_free(settings);
}

void TestRdpTranslation::configureLogsWithoutPassword()
{
    Profile profile;
    profile.protocol = QStringLiteral("RDP");
    // The spaces around the host are deliberate: the log line below must show the trimmed address.
    profile.host = QStringLiteral("  127.0.0.1 ");
    profile.port = 3390;
    profile.username = QStringLiteral("CORP\\alice");
    profile.rdpSecurityMode = QStringLiteral("tls");
    profile.rdpPerformanceProfile = QStringLiteral("Best Quality");
    rdpSettings *settings = freerdp_settings_new(0);
    QVERIFY(settings);
    // The keyboard layout is not passed to `configure`; it is read from the preferences. It
    // therefore has to be set before the call, and it is cleared further down so that later tests
    // do not inherit it.
    RdpPreferences::setKeyboardLayout(QStringLiteral("de"));
    QStringList lines;
    RdpDeviceOptions devices;
    devices.sound = RdpDeviceOptions::Sound::Off;
    const auto failure = RdpSettingsMapper::configure(
            settings, profile, devices, RdpMonitorLayout(),
            SecretString(QStringLiteral("s3cret-pass")), QSize(0, 0), 1.25,
            [&lines](const QString &line) { lines.append(line); });
    QVERIFY(!failure);
    // Comparing the complete list, not searching it, is what shows that the password is in none of
    // the lines. It also fixes their order, so adding a log line to `configure` means extending
    // this list.
    QCOMPARE(lines,
             (QStringList {QStringLiteral("Connecting RDP to 127.0.0.1:3390 as CORP\\alice."),
                           QStringLiteral("RDP security mode: TLS."),
                           QStringLiteral("RDP performance profile: Best Quality."),
                           QStringLiteral("Keyboard layout: German (0x00000407) from the "
                                          "preference.")}));
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_KeyboardLayout), 0x407u);
    RdpPreferences::setKeyboardLayout(QString());
    QCOMPARE(QString::fromUtf8(freerdp_settings_get_string(settings, FreeRDP_Username)),
             QStringLiteral("alice"));
    QCOMPARE(QString::fromUtf8(freerdp_settings_get_string(settings, FreeRDP_Domain)),
             QStringLiteral("CORP"));
    // `configure` was given QSize(0, 0) and a scale of 1.25, so the defaults and steps checked in
    // `sizeAndScaleClamps` must arrive in the settings: 1280 x 720 at 140 percent.
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_DesktopWidth), 1280u);
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_DesktopHeight), 720u);
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_DesktopScaleFactor), 140u);
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_DeviceScaleFactor), 140u);
    QCOMPARE(QString::fromUtf8(freerdp_settings_get_string(settings, FreeRDP_Password)),
             QStringLiteral("s3cret-pass"));
    // The password is checked as present first, so the null afterwards proves that it was removed
    // and not merely missing from the start.
    RdpSettingsMapper::wipePassword(settings);
    QCOMPARE(freerdp_settings_get_string(settings, FreeRDP_Password), nullptr);
    freerdp_settings_free(settings);
}

void TestRdpTranslation::codecChoiceSettings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pipeline");
    QTest::addColumn<bool>("h264");
    QTest::addColumn<bool>("avc444");
    QTest::addColumn<bool>("progressive");

    QTest::newRow("automatic") << "automatic" << true << true << true << true;
    QTest::newRow("AVC444") << "avc444" << true << true << true << true;
    // A server that refuses AVC444 still gets H.264 to choose.
    QTest::newRow("AVC420") << "AVC420" << true << true << false << true;
    // The spaces test trimming, and the upper and lower case spellings above test that case is
    // ignored. This choice keeps the graphics pipeline but turns off both H.264 variants.
    QTest::newRow("progressive only") << " progressive " << true << false << false << true;
    QTest::newRow("none: bitmap updates") << "none" << false << false << false << false;
    // A name from a later version connects as automatic rather than not at all.
    QTest::newRow("unknown name") << "av1" << true << true << true << true;
    QTest::newRow("empty") << "" << true << true << true << true;
}

void TestRdpTranslation::codecChoiceSettings()
{
    QFETCH(QString, name);
    QFETCH(bool, pipeline);
    QFETCH(bool, h264);
    QFETCH(bool, avc444);
    QFETCH(bool, progressive);
    Profile profile;
    profile.protocol = QStringLiteral("RDP");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = 3390;
    profile.username = QStringLiteral("alice");
    rdpSettings *settings = freerdp_settings_new(0);
    QVERIFY(settings);
    const RdpCodecChoice choice = RdpCodecChoices::fromName(name);
    // The stored name must lead back to the same choice, or a saved preference would change on
    // reload. Unknown and empty names become the automatic choice first, and its name is the one
    // that makes the round trip.
    QCOMPARE(RdpCodecChoices::fromName(RdpCodecChoices::name(choice)), choice);
    const auto failure = RdpSettingsMapper::configure(
            settings, profile, RdpDeviceOptions(), RdpMonitorLayout(), SecretString(),
            QSize(1024, 768), 1.0, [](const QString &) {}, choice);
    QVERIFY(!failure);
    QCOMPARE(bool(freerdp_settings_get_bool(settings, FreeRDP_SupportGraphicsPipeline)), pipeline);
    QCOMPARE(bool(freerdp_settings_get_bool(settings, FreeRDP_GfxH264)), h264);
    QCOMPARE(bool(freerdp_settings_get_bool(settings, FreeRDP_GfxAVC444)), avc444);
    // Both AVC444 versions follow one expected value, so they must be switched together.
    QCOMPARE(bool(freerdp_settings_get_bool(settings, FreeRDP_GfxAVC444v2)), avc444);
    QCOMPARE(bool(freerdp_settings_get_bool(settings, FreeRDP_GfxProgressive)), progressive);
    freerdp_settings_free(settings);
}

// Starts the tests with a QCoreApplication, so no display or platform plugin is needed. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestRdpTranslation)
#include "tst_rdptranslation.moc"
