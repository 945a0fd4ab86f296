#include "TextSurfaceMenu.h"

#include "SessionTab.h"

#include <QInputDialog>
#include <QMenu>
#include <QTimer>

namespace TextSurfaceMenu {

namespace {

void askFontSize(SessionTab *tab)
{
    const int current = tab->terminalFontSize() < 1 ? 10 : tab->terminalFontSize();
    bool ok = false;
    const int size
            = QInputDialog::getInt(tab->window(), QStringLiteral("Set Font Size"),
                                   QStringLiteral("Font size (points):"), current, 6, 72, 1, &ok);
    if (ok)
        tab->setTerminalFontSize(qBound(6, size, 72));
}

} // namespace

void addEntries(QMenu *menu, SessionTab *tab)
{
    if (!tab->hasTerminalSurface())
        return;
    const auto onTab = [tab](QAction *action, auto act) {
        QObject::connect(action, &QAction::triggered, tab, [tab, act] { act(tab); });
    };
    menu->addSeparator();
    QMenu *themeMenu = menu->addMenu(QStringLiteral("&Theme"));
    for (const QString &name :
         {QStringLiteral("Dark"), QStringLiteral("Light"), QStringLiteral("Solarized Dark")}) {
        QAction *action = themeMenu->addAction(QLatin1Char('&') + name);
        action->setCheckable(true);
        action->setChecked(name.compare(tab->terminalTheme(), Qt::CaseInsensitive) == 0);
        onTab(action, [name](SessionTab *t) { t->setTerminalTheme(name); });
    }
    onTab(menu->addAction(QStringLiteral("C&lear")), [](SessionTab *t) { t->clearTerminal(); });
    menu->addSeparator();
    onTab(menu->addAction(QStringLiteral("&Increase Font Size")),
          [](SessionTab *t) { t->increaseTerminalFontSize(); });
    onTab(menu->addAction(QStringLiteral("Decrea&se Font Size")),
          [](SessionTab *t) { t->decreaseTerminalFontSize(); });
    onTab(menu->addAction(QStringLiteral("Reset &Font Size")),
          [](SessionTab *t) { t->resetTerminalFontSize(); });
    onTab(menu->addAction(QStringLiteral("Set Font Si&ze...")), [](SessionTab *t) {
        // The dialog opens once the menu has closed.
        QTimer::singleShot(0, t, [t] { askFontSize(t); });
    });
}

} // namespace TextSurfaceMenu
