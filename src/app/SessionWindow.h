#pragma once

#include "SessionPreferences.h"

#include <QMainWindow>

class ProfilesWindow;
class QTabWidget;

// The application's only top-level window: the Profiles tab first, one tab per session after it.
class SessionWindow : public QMainWindow
{
    Q_OBJECT

public:
    SessionWindow();

    QTabWidget *tabWidget() const { return m_tabWidget; }
    ProfilesWindow *profilesTab() const { return m_profilesTab; }
    const SessionPreferences &sessionPreferences() const { return m_preferences; }

    void loadSessionPreferences();
    void saveSessionPreferences();

private:
    void buildMenus();

    QTabWidget *m_tabWidget = nullptr;
    ProfilesWindow *m_profilesTab = nullptr;
    SessionPreferences m_preferences;
};
