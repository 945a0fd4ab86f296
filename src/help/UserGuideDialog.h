#pragma once

#include <QDialog>

// Placeholder until the user guide lands.
class UserGuideDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UserGuideDialog(QWidget *parent = nullptr);
};
