#pragma once

#include <QWidget>

// What a first start shows in place of an empty list: the ways to the first profile.
class EmptyProfilesHint : public QWidget
{
    Q_OBJECT

public:
    explicit EmptyProfilesHint(QWidget *parent = nullptr);

Q_SIGNALS:
    void newProfileRequested();
    void sshConfigImportRequested();
    void rdpImportRequested();
    void jsonImportRequested();
    void quickConnectRequested();
};
