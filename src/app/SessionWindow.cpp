#include "SessionWindow.h"

#include "AboutDialog.h"
#include "ProfilesWindow.h"
#include "UserGuideDialog.h"

#include <QApplication>
#include <QMenuBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>

SessionWindow::SessionWindow()
{
    m_tabWidget = new QTabWidget(this);
    m_preferences = SessionPreferences();
    loadSessionPreferences();

    setWindowTitle(QStringLiteral("Kestrune"));
    resize(1080, 760);
    setWindowIcon(QApplication::windowIcon());

    m_tabWidget->setTabsClosable(true);
    m_tabWidget->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);

    buildMenus();
    setCentralWidget(m_tabWidget);

    m_profilesTab = new ProfilesWindow(this);
    m_tabWidget->addTab(m_profilesTab, QStringLiteral("Profiles"));
    m_tabWidget->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    m_tabWidget->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
}

void SessionWindow::buildMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("File"));
    connect(fileMenu->addAction(QStringLiteral("New Profile")), &QAction::triggered, this, [this] {
        m_profilesTab->newProfile(m_profilesTab->folderPathForItem(m_profilesTab->currentTreeItem()));
    });
    connect(fileMenu->addAction(QStringLiteral("New Folder")), &QAction::triggered, this, [this] {
        m_profilesTab->newFolder(m_profilesTab->folderPathForItem(m_profilesTab->currentTreeItem()));
    });
    fileMenu->addSeparator();
    connect(fileMenu->addAction(QStringLiteral("Import Profiles...")), &QAction::triggered, this,
            [this] { m_profilesTab->importProfiles(); });
    connect(fileMenu->addAction(QStringLiteral("Export Profiles...")), &QAction::triggered, this,
            [this] { m_profilesTab->exportProfiles(); });
    fileMenu->addSeparator();
    connect(fileMenu->addAction(QStringLiteral("Quit")), &QAction::triggered, qApp,
            &QCoreApplication::quit);

    QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("Help"));
    connect(helpMenu->addAction(QStringLiteral("User Guide")), &QAction::triggered, this, [this] {
        UserGuideDialog dialog(this);
        dialog.exec();
    });
    connect(helpMenu->addAction(QStringLiteral("About Kestrune")), &QAction::triggered, this,
            [this] {
                AboutDialog dialog(this);
                dialog.exec();
            });
}

void SessionWindow::loadSessionPreferences()
{
    QSettings settings;
    const QString theme = settings.value(QStringLiteral("session/defaultTerminalTheme"),
                                         QStringLiteral("Dark"))
                                  .toString()
                                  .trimmed();
    m_preferences.defaultTerminalTheme = theme.isEmpty() ? QStringLiteral("Dark") : theme;
    m_preferences.eventsPanelExpanded
            = settings.value(QStringLiteral("session/eventsPanelExpanded"), false).toBool();
    m_preferences.terminalFontPointSize
            = settings.value(QStringLiteral("session/terminalFontPointSize"), 0).toInt();
}

void SessionWindow::saveSessionPreferences()
{
    QSettings settings;
    settings.setValue(QStringLiteral("session/defaultTerminalTheme"),
                      m_preferences.defaultTerminalTheme);
    settings.setValue(QStringLiteral("session/eventsPanelExpanded"),
                      m_preferences.eventsPanelExpanded);
    settings.setValue(QStringLiteral("session/terminalFontPointSize"),
                      m_preferences.terminalFontPointSize);
}
