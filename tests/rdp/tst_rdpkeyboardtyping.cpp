#include "RdpDisplayWidget.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "SessionTab.h"
#include "XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("Pa55-word");

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// The layout as a server reads it: XKB's own tables for the same layout name, independent of
// how the client found the key positions.
class LayoutOracle
{
public:
    explicit LayoutOracle(const QString &layout)
    {
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const QByteArray name = layout.toLatin1();
        const xkb_rule_names names {"evdev", "pc105", name.constData(), "", ""};
        if (m_context)
            m_keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (m_keymap)
            m_state = xkb_state_new(m_keymap);
    }
    ~LayoutOracle()
    {
        xkb_state_unref(m_state);
        xkb_keymap_unref(m_keymap);
        xkb_context_unref(m_context);
    }
    bool isValid() const { return m_state != nullptr; }

    // Every character that a key of the main block types without a dead key, on the plain,
    // Shift and AltGr levels.
    QString printableCharacters() const
    {
        QString characters;
        // Kernel key codes of the main block, the ISO key beside left Shift among them.
        for (xkb_keycode_t evdev = 2; evdev <= 86; ++evdev) {
            if ((evdev > 57 && evdev < 86) || evdev == 14 || evdev == 15 || evdev == 28
                || evdev == 29 || evdev == 42 || evdev == 54 || evdev == 55 || evdev == 56)
                continue;
            for (xkb_level_index_t level = 0; level < 3; ++level) {
                const xkb_keysym_t *syms = nullptr;
                if (xkb_keymap_key_get_syms_by_level(m_keymap, evdev + 8, 0, level, &syms) != 1)
                    continue;
                const uint32_t unicode = xkb_keysym_to_utf32(syms[0]);
                const QString text = unicode
                        ? QString::fromUcs4(reinterpret_cast<const char32_t *>(&unicode), 1)
                        : QString();
                if (text.isEmpty() || !text.at(0).isPrint() || characters.contains(text))
                    continue;
                characters += text;
            }
        }
        return characters;
    }

    // What the server types from the key events it received, in order.
    QString replay(const QStringList &events)
    {
        static const QRegularExpression key(
                QStringLiteral("^KEY code=0x([0-9a-f]+) flags=0x([0-9a-f]+) (press|release)$"));
        static const QRegularExpression unicode(
                QStringLiteral("^UNICODE code=0x([0-9a-f]+) flags=0x[0-9a-f]+ press$"));
        QString typed;
        for (const QString &event : events) {
            if (const auto match = unicode.match(event); match.hasMatch()) {
                typed += QChar(match.captured(1).toUShort(nullptr, 16));
                continue;
            }
            const auto match = key.match(event);
            if (!match.hasMatch())
                continue;
            const xkb_keycode_t keycode = keycodeOf(match.captured(1).toUInt(nullptr, 16),
                                                    match.captured(2).toUInt(nullptr, 16) & 0x100);
            const bool press = match.captured(3) == QLatin1String("press");
            if (press) {
                char utf8[16] = {};
                xkb_state_key_get_utf8(m_state, keycode, utf8, sizeof utf8);
                const QString text = QString::fromUtf8(utf8);
                if (!text.isEmpty() && text.at(0).isPrint())
                    typed += text;
            }
            xkb_state_update_key(m_state, keycode, press ? XKB_KEY_DOWN : XKB_KEY_UP);
        }
        return typed;
    }

private:
    static xkb_keycode_t keycodeOf(quint32 scanCode, bool extended)
    {
        if (!extended)
            return scanCode + 8;
        switch (scanCode) {
        case 0x38: // right Alt, AltGr
            return 100 + 8;
        case 0x1d: // right Control
            return 97 + 8;
        default:
            return 0;
        }
    }

    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_state = nullptr;
};

} // namespace

// Typing on a German, French or British keyboard arrives at the server as the same text when
// the server reads the keys with that layout: keys go as their positions, as native clients
// send them, and characters no key makes go as Unicode.
class TestRdpKeyboardTyping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void typedTextArrives_data();
    void typedTextArrives();

private:
    QTemporaryDir m_material;
    QString m_certificate, m_key;
    std::unique_ptr<RdpTestServer> m_server;
    std::unique_ptr<RdpTabHarness> m_harness;
};

void TestRdpKeyboardTyping::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_material.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("server"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
}

void TestRdpKeyboardTyping::cleanup()
{
    m_harness.reset();
    m_server.reset();
    QSettings().clear();
}

void TestRdpKeyboardTyping::typedTextArrives_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QStringList>("keymap");
    // Every character of the layout's keys.
    for (const char *layout : {"us", "de", "fr", "gb"})
        QTest::newRow(layout) << QString::fromLatin1(layout) << QString() << QStringList();
    QTest::newRow("de, a path") << "de" << QStringLiteral("notes/kb-de.txt öäßyz ÖÄÜ @€|")
                                << QStringList();
    QTest::newRow("fr, letters") << "fr" << QStringLiteral("azerty qwerty cat /m") << QStringList();
    // Characters on keys beyond a PC keyboard's, as a user's own key map puts them there, have
    // no position a server knows; they can only go as Unicode.
    QTest::newRow("us, characters on extra keys")
            << "us" << QStringLiteral("aŧbħ€")
            << QStringList {"keycode 248 = tslash", "keycode 230 = hstroke",
                            "keycode 222 = EuroSign"};
}

void TestRdpKeyboardTyping::typedTextArrives()
{
    QFETCH(QString, layout);
    QFETCH(QString, extra);
    QFETCH(QStringList, keymap);

    LayoutOracle oracle(layout);
    QVERIFY(oracle.isValid());
    const QString typed = extra.isEmpty() ? oracle.printableCharacters() : extra;
    QVERIFY(typed.size() >= 3);
    QVERIFY(run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}));
    for (const QString &entry : keymap)
        QVERIFY(run(QStringLiteral("xmodmap"), {QStringLiteral("-e"), entry}));

    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
    m_server = std::make_unique<RdpTestServer>();
    QVERIFY2(m_server->start({QStringLiteral("--security"), QStringLiteral("tls"),
                              QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"),
                              m_key, QStringLiteral("--fps"), QStringLiteral("2")}),
             qPrintable(m_server->errorString()));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    SessionTab *tab = m_harness->tab();
    tab->resize(800, 600);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    QVERIFY(m_server->waitForEvent(QRegularExpression(QStringLiteral("^ACTIVATED "))));
    tab->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(tab));
    RdpDisplayWidget *display = m_harness->display();
    display->setFocus();
    QTRY_VERIFY(display->hasFocus());

    const qsizetype from = m_server->eventCount();
    QVERIFY(run(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("8"), typed}));
    // F12 marks the end of what was typed.
    QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F12")}));
    QVERIFY(m_server->waitForEventFrom(
            from, QRegularExpression(QStringLiteral("^KEY code=0x58 flags=0x8000 release$")),
            20000));
    QStringList received;
    const QStringList all = m_server->events();
    for (qsizetype i = from; i < all.size(); ++i) {
        if (all.at(i).startsWith(QLatin1String("KEY code=0x58 ")))
            break;
        if (all.at(i).startsWith(QLatin1String("KEY "))
            || all.at(i).startsWith(QLatin1String("UNICODE ")))
            received << all.at(i);
    }
    const QString arrived = oracle.replay(received);
    QVERIFY2(arrived == typed,
             qPrintable(QStringLiteral("typed \"%1\", arrived \"%2\" from:\n%3")
                                .arg(typed, arrived, received.join(QLatin1Char('\n')))));
}

int main(int argc, char **argv)
{
    // Started before the application, so that the tab is a real window on it and keys come from
    // the X server's own keyboard, with its key codes, as a user's do.
    XvfbDisplay xvfb;
    if (!xvfb.start()) {
        qWarning("Xvfb did not start");
        return 1;
    }
    qputenv("DISPLAY", xvfb.name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        TestRdpKeyboardTyping test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_rdpkeyboardtyping.moc"
