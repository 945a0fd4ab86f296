#include "UserGuideDialog.h"

UserGuideDialog::UserGuideDialog(QWidget *parent)
    : QDialog(parent)
{
}
