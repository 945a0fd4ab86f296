#pragma once

#include <QTabWidget>

// The main window's tabs, on a SessionTabBar.
class SessionTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit SessionTabWidget(QWidget *parent = nullptr);
};
