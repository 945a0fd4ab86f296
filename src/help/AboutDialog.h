#pragma once

#include <QDialog>

// Names the application and its version and lists the libraries it is built on.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
};
