/*
 * Checks whether keys pressed in the remote display go to the remote side or trigger shortcuts of
 * the window around it. Each test starts from a new, active window with the focus in the display,
 * and cleanup destroys it again. A spy on keyInput shows what was forwarded, while the window's
 * own list shows which shortcuts fired. The tests tell the enabled setting, which persists, from
 * the actual grab, which ends with the release chord or the loss of focus.
 */
#include "RdpDisplayWidget.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>

#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A window with the display and shortcuts of the kind the desktop and the application have.
class GrabWindow : public QWidget
{
public:
    GrabWindow()
    {
        auto *layout = new QVBoxLayout(this);
        display = new RdpDisplayWidget(this);
        field = new QLineEdit(this);
        layout->addWidget(display, 1);
        layout->addWidget(field);
        // keyRouting_data names these same shortcuts, so a change here needs one there. By default
        // a shortcut works in the whole active window, wherever the focus is, which is what lets
        // it compete with the display.
        for (const QKeySequence &sequence :
             {QKeySequence(Qt::ALT | Qt::Key_Tab), QKeySequence(Qt::ALT | Qt::Key_F4),
              QKeySequence(Qt::CTRL | Qt::Key_Escape), QKeySequence(Qt::Key_F11),
              QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            auto *action = new QAction(this);
            action->setShortcut(sequence);
            // A shortcut only becomes active once its action is added to a widget; being a child
            // of the window is not enough.
            addAction(action);
            // The sequence is captured by value, because the loop variable refers into a temporary
            // list that is gone when the shortcut fires.
            connect(action, &QAction::triggered, this,
                    [this, sequence] { triggered.append(sequence.toString()); });
        }
        resize(800, 600);
    }

    RdpDisplayWidget *display = nullptr;
    QLineEdit *field = nullptr;
    QStringList triggered;
};

// key presses the display handed on, as "key" numbers
QList<int> pressedKeys(const QSignalSpy &spy)
{
    QList<int> keys;
    for (const QVariantList &call : spy) {
        // Argument 3 is the pressed flag and argument 0 the key, so releases are left out.
        if (call.at(3).toBool())
            keys.append(call.at(0).toInt());
    }
    return keys;
}

// Finds the label by its object name. Callers use the result without a null check, also with the
// grab off, so the display has to create the label up front and only switch its visibility.
QLabel *badge(RdpDisplayWidget *display)
{
    return display->findChild<QLabel *>(QStringLiteral("keyboardGrabBadge"));
}

} // namespace

// Where keys go while the keyboard grab is on and off, and how the release chord lets it go.
class TestRdpKeyboardGrab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void keyRouting_data();
    void keyRouting();
    void releaseChordGivesShortcutsBack();
    void chordWithAnotherKeyKeepsTheGrab();
    void grabHoldsOnlyWhileFocused();
    void keysHeldWhenTheFocusGoesAreReleased();
    void ctrlAltDelSequence();
    void grabByDefaultFromThePreference();

private:
    // Owns the display, field and actions through the Qt parent chain; null outside the span from
    // init to cleanup.
    std::unique_ptr<GrabWindow> m_window;
};

void TestRdpKeyboardGrab::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    // A stored grab preference from an earlier run would change what new displays start with.
    QSettings().clear();
}

void TestRdpKeyboardGrab::init()
{
    m_window = std::make_unique<GrabWindow>();
    m_window->show();
    m_window->activateWindow();
    // Focus and window shortcuts need an active window. If this or the focus check fails, Qt Test
    // skips the test function itself.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->display->setFocus();
    QTRY_VERIFY(m_window->display->hasFocus());
}

void TestRdpKeyboardGrab::cleanup()
{
    m_window.reset();
}

void TestRdpKeyboardGrab::keyRouting_data()
{
    QTest::addColumn<bool>("grab");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("reachesRemote");
    QTest::addColumn<QString>("localShortcut");

    const int alt = Qt::AltModifier;
    const int ctrl = Qt::ControlModifier;
    // An empty shortcut marks a key that nothing in the window claims. The text is the form
    // QKeySequence::toString returns, hence "Ctrl+Esc" for the Escape key.
    const struct
    {
        const char *name;
        int key;
        int modifiers;
        const char *shortcut;
    } keys[] = {{"Alt+Tab", Qt::Key_Tab, alt, "Alt+Tab"},
                {"Alt+F4", Qt::Key_F4, alt, "Alt+F4"},
                {"Ctrl+Escape", Qt::Key_Escape, ctrl, "Ctrl+Esc"},
                {"F11", Qt::Key_F11, 0, "F11"},
                {"Ctrl+W", Qt::Key_W, ctrl, "Ctrl+W"},
                {"Super", Qt::Key_Meta, 0, ""},
                {"plain letter", Qt::Key_A, 0, ""}};
    // Each key gives two rows. With the grab off, Ctrl+W must fire locally and not be forwarded,
    // while a plain letter is forwarded. With it on, both are forwarded and nothing fires.
    for (const auto &row : keys) {
        const bool local = *row.shortcut != '\0';
        QTest::addRow("grab off: %s", row.name)
                << false << row.key << row.modifiers << !local << QString::fromLatin1(row.shortcut);
        QTest::addRow("grab on: %s", row.name)
                << true << row.key << row.modifiers << true << QString();
    }
}

void TestRdpKeyboardGrab::keyRouting()
{
    QFETCH(bool, grab);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, reachesRemote);
    QFETCH(QString, localShortcut);

    RdpDisplayWidget *display = m_window->display;
    display->setKeyboardGrabEnabled(grab);
    QCOMPARE(display->isKeyboardGrabbed(), grab);
    QCOMPARE(badge(display)->isVisible(), grab);

    QSignalSpy keys(display, &RdpDisplayWidget::keyInput);
    QTest::keyClick(display, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // contains rather than equality, because a click with modifiers also presses the modifier keys
    // themselves.
    QCOMPARE(pressedKeys(keys).contains(key), reachesRemote);
    QCOMPARE(m_window->triggered,
             localShortcut.isEmpty() ? QStringList() : QStringList {localShortcut});
}

void TestRdpKeyboardGrab::releaseChordGivesShortcutsBack()
{
    RdpDisplayWidget *display = m_window->display;
    display->setKeyboardGrabEnabled(true);
    QSignalSpy changes(display, &RdpDisplayWidget::keyboardGrabChanged);
    QSignalSpy keys(display, &RdpDisplayWidget::keyInput);

    // This sends Ctrl down, Alt down, Alt up, Ctrl up with no other key in between, which is the
    // release chord.
    QTest::keyClick(display, Qt::Key_Alt, Qt::ControlModifier);
    QVERIFY(!display->isKeyboardGrabbed());
    // The chord only lets go for now. The setting stays on, which is why the click further down
    // can take the keyboard again.
    QVERIFY(display->isKeyboardGrabEnabled());
    QVERIFY(!badge(display)->isVisible());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), false);
    // Both chord keys went out pressed and released, so the remote side holds no modifier.
    QCOMPARE(keys.size(), 4);
    QCOMPARE(keys.at(2).at(0).toInt(), int(Qt::Key_Alt));
    QCOMPARE(keys.at(2).at(3).toBool(), false);
    QCOMPARE(keys.at(3).at(0).toInt(), int(Qt::Key_Control));
    QCOMPARE(keys.at(3).at(3).toBool(), false);

    QTest::keyClick(display, Qt::Key_F4, Qt::AltModifier);
    QCOMPARE(m_window->triggered, QStringList {QStringLiteral("Alt+F4")});

    // A click into the view takes the keyboard again.
    QTest::mouseClick(display, Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(display->isKeyboardGrabbed());
    QTest::keyClick(display, Qt::Key_F4, Qt::AltModifier);
    // The count is still 1, so the second Alt+F4 did not fire the shortcut.
    QCOMPARE(m_window->triggered.size(), 1);
}

void TestRdpKeyboardGrab::chordWithAnotherKeyKeepsTheGrab()
{
    RdpDisplayWidget *display = m_window->display;
    display->setKeyboardGrabEnabled(true);
    // Ctrl and Alt are pressed and released here too, but Delete comes between, so this must not
    // count as the chord. The plain chord afterwards still has to work.
    QTest::keyClick(display, Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(display->isKeyboardGrabbed());
    QTest::keyClick(display, Qt::Key_Alt, Qt::ControlModifier);
    QVERIFY(!display->isKeyboardGrabbed());
}

void TestRdpKeyboardGrab::grabHoldsOnlyWhileFocused()
{
    RdpDisplayWidget *display = m_window->display;
    display->setKeyboardGrabEnabled(true);
    QVERIFY(display->isKeyboardGrabbed());
    m_window->field->setFocus();
    QTRY_VERIFY(m_window->field->hasFocus());
    QVERIFY(!display->isKeyboardGrabbed());
    // With the focus in the field the grab setting is still on, yet shortcuts must work normally.
    QTest::keyClick(m_window->field, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(m_window->triggered, QStringList {QStringLiteral("Ctrl+W")});
    display->setFocus();
    QTRY_VERIFY(display->isKeyboardGrabbed());
    // Disabling the display has to end the grab at once: the check does not wait.
    display->setEnabled(false);
    QVERIFY(!display->isKeyboardGrabbed());
}

// A shortcut that moves the keyboard away (Alt+1 to another tab, Ctrl+Shift+W's question) takes
// the releases with it; the remote side must not keep the modifiers held.
void TestRdpKeyboardGrab::keysHeldWhenTheFocusGoesAreReleased()
{
    RdpDisplayWidget *display = m_window->display;
    QSignalSpy keys(display, &RdpDisplayWidget::keyInput);
    QTest::keyPress(display, Qt::Key_Control);
    QTest::keyPress(display, Qt::Key_Shift);
    QCOMPARE(pressedKeys(keys), (QList<int> {Qt::Key_Control, Qt::Key_Shift}));
    m_window->field->setFocus();
    QTRY_VERIFY(m_window->field->hasFocus());
    QList<int> released;
    for (const QVariantList &call : keys) {
        if (!call.at(3).toBool())
            released.append(call.at(0).toInt());
    }
    // The order of the releases is left open, so both sides are sorted by key value, where Shift
    // comes before Control.
    std::sort(released.begin(), released.end());
    QCOMPARE(released, (QList<int> {Qt::Key_Shift, Qt::Key_Control}));
    // Their releases, arriving late, go nowhere a second time.
    const qsizetype sent = keys.size();
    QTest::keyRelease(display, Qt::Key_Shift);
    QCOMPARE(keys.size(), sent);
}

void TestRdpKeyboardGrab::ctrlAltDelSequence()
{
    RdpDisplayWidget *display = m_window->display;
    display->setKeyboardGrabEnabled(true);
    QSignalSpy keys(display, &RdpDisplayWidget::keyInput);
    display->sendCtrlAltDel();
    QStringList sequence;
    for (const QVariantList &call : keys)
        sequence.append(QKeySequence(call.at(0).toInt()).toString()
                        + (call.at(3).toBool() ? QStringLiteral(" down") : QStringLiteral(" up")));
    // Keys go down in order and up in reverse, all before sendCtrlAltDel returns. Since Delete
    // lies between the presses and releases of Ctrl and Alt, the sequence must not be taken for
    // the release chord.
    QCOMPARE(sequence,
             (QStringList {"Control down", "Alt down", "Del down", "Del up", "Alt up",
                           "Control up"}));
    QVERIFY(display->isKeyboardGrabbed());
}

void TestRdpKeyboardGrab::grabByDefaultFromThePreference()
{
    // A new display is built for each check, because the preference decides what a display starts
    // with.
    QCOMPARE(RdpDisplayWidget().isKeyboardGrabEnabled(), false);
    RdpPreferences::setKeyboardGrab(RdpPreferences::KeyboardGrab::Always);
    QCOMPARE(RdpDisplayWidget().isKeyboardGrabEnabled(), true);
    RdpPreferences::setKeyboardGrab(RdpPreferences::KeyboardGrab::Never);
    QCOMPARE(RdpDisplayWidget().isKeyboardGrabEnabled(), false);
    // Leaves no preference behind for displays built later.
    QSettings().clear();
}

QTEST_MAIN(TestRdpKeyboardGrab)
#include "tst_rdpkeyboardgrab.moc"
