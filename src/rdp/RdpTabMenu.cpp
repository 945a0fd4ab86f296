#include "RdpTabMenu.h"

#include "RdpDeviceSummary.h"
#include "RdpDisplayWidget.h"
#include "RdpFullscreenWindow.h"
#include "RdpKeyboardLayout.h"
#include "RdpPreferences.h"
#include "RdpToolBar.h"

#include <QActionGroup>
#include <QMenu>

namespace RdpTabMenu {

namespace {

using KeyboardGrab = RdpPreferences::KeyboardGrab;
using ScalingMode = RdpPreferences::ScalingMode;

// The tick follows the mode of this display, not the stored preference; a choice sets both. An
// action group is exclusive by default, so choosing one mode clears the tick of the other.
void addScaling(QMenu *menu, RdpDisplayWidget *display)
{
    QMenu *scaling = menu->addMenu(QStringLiteral("Sc&aling"));
    auto *group = new QActionGroup(scaling);
    for (ScalingMode mode : {ScalingMode::Fit, ScalingMode::Actual, ScalingMode::Dynamic}) {
        QAction *action = scaling->addAction(RdpPreferences::scalingModeName(mode));
        action->setCheckable(true);
        action->setChecked(display->scalingMode() == mode);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, display, [display, mode] {
            display->setScalingMode(mode);
            RdpPreferences::setScalingMode(mode);
        });
    }
}

// The first entry switches the grab of this display alone and stays outside the group, whose
// entries pick the stored default.
void addGrab(QMenu *menu, RdpDisplayWidget *display)
{
    QMenu *grab = menu->addMenu(QStringLiteral("Keyboard &Grab"));
    QAction *now = grab->addAction(QStringLiteral("Grab Keyboard Now"));
    now->setCheckable(true);
    now->setChecked(display->isKeyboardGrabEnabled());
    QObject::connect(now, &QAction::triggered, display,
                     [display](bool on) { display->setKeyboardGrabEnabled(on); });
    grab->addSeparator();
    auto *group = new QActionGroup(grab);
    const std::pair<KeyboardGrab, QString> choices[]
            = {{KeyboardGrab::Never, QStringLiteral("Never by Default")},
               {KeyboardGrab::Fullscreen, QStringLiteral("By Default in Fullscreen")},
               {KeyboardGrab::Always, QStringLiteral("By Default Always")}};
    for (const auto &entry : choices) {
        // A copy for the handler, which runs when the array is long gone.
        const KeyboardGrab choice = entry.first;
        QAction *action = grab->addAction(entry.second);
        action->setCheckable(true);
        action->setChecked(RdpPreferences::keyboardGrab() == choice);
        group->addAction(action);
        // The new default holds for this tab at once, as it will for the next.
        QObject::connect(action, &QAction::triggered, display, [display, choice] {
            RdpPreferences::setKeyboardGrab(choice);
            // Asked at the click, since the display may have changed windows after the menu was
            // built. Choosing the fullscreen default while no fullscreen window holds the display
            // yields false and switches the grab off.
            const bool fullscreen = RdpFullscreenWindow::holding(display) != nullptr;
            display->setKeyboardGrabEnabled(choice == KeyboardGrab::Always
                                            || (choice == KeyboardGrab::Fullscreen && fullscreen));
        });
    }
}

void addLayout(QMenu *menu)
{
    QMenu *layouts = menu->addMenu(QStringLiteral("Keyboard La&yout"));
    const QString current = RdpPreferences::keyboardLayout();
    auto *group = new QActionGroup(layouts);
    const auto add = [&](const QString &text, const QString &value) {
        QAction *action = layouts->addAction(text);
        action->setCheckable(true);
        action->setChecked(current.compare(value, Qt::CaseInsensitive) == 0);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, layouts,
                         [value] { RdpPreferences::setKeyboardLayout(value); });
    };
    add(QStringLiteral("Local Keyboard"), QString());
    for (const char *name : {"us", "gb", "de", "fr", "ch", "es", "it", "nl", "se", "pl"}) {
        const QString xkb = QString::fromLatin1(name);
        add(RdpKeyboardLayout::layoutName(RdpKeyboardLayout::idForXkbLayout(xkb)), xkb);
    }
    if (current.isEmpty())
        return;
    // Keys go as positions: a layout other than the local one changes what the keys type.
    layouts->addSeparator();
    const QString name = RdpKeyboardLayout::layoutName(RdpKeyboardLayout::idForXkbLayout(current));
    layouts->addAction(QStringLiteral("Keys go by their position; the remote computer types "
                                      "them with the %1 layout")
                               .arg(name))
            ->setEnabled(false);
}

// What the session brings from this computer is the profile's, fixed while it runs.
void addDevices(QMenu *menu, const RdpDeviceOptions &devices)
{
    QMenu *list = menu->addMenu(QStringLiteral("This Computer's De&vices"));
    for (const QString &line : RdpDeviceSummary::lines(devices))
        list->addAction(line)->setEnabled(false);
    list->addSeparator();
    list->addAction(QStringLiteral("Set on the profile's Devices page; a change holds from the "
                                   "next connect"))
            ->setEnabled(false);
}

} // namespace

void addEntries(QMenu *menu, RdpDisplayWidget *display, const std::function<void()> &disconnect,
                const RdpDeviceOptions &devices)
{
    menu->addSeparator();
    QAction *fullscreen = menu->addAction(QStringLiteral("F&ullscreen"));
    fullscreen->setShortcut(QKeySequence(Qt::Key_F11));
    // Shown as the key to remember; the window's own F11 does the work, in a menu bar as well.
    fullscreen->setShortcutContext(Qt::WidgetShortcut);
    fullscreen->setCheckable(true);
    fullscreen->setChecked(RdpFullscreenWindow::holding(display) != nullptr);
    QObject::connect(fullscreen, &QAction::triggered, display,
                     [display, disconnect] { RdpFullscreenWindow::toggle(display, disconnect); });
    QObject::connect(menu->addAction(QStringLiteral("Send Ctrl+Alt+De&l")), &QAction::triggered,
                     display, &RdpDisplayWidget::sendCtrlAltDel);
    addScaling(menu, display);
    addGrab(menu, display);
    addLayout(menu);
    addDevices(menu, devices);
    QAction *toolBar = menu->addAction(QStringLiteral("Show Tool&bar"));
    toolBar->setCheckable(true);
    toolBar->setChecked(RdpPreferences::showToolBar());
    QObject::connect(toolBar, &QAction::triggered, display,
                     [](bool shown) { RdpToolBar::setShownEverywhere(shown); });
}

} // namespace RdpTabMenu
