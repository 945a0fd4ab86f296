#pragma once

#include "GuideSection.h"

#include <QDialog>

class QListWidget;
class QTextBrowser;
class QUrl;

// The compiled-in user guide: its sections on the left, the chosen one rendered on the right.
class UserGuideDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UserGuideDialog(QWidget *parent = nullptr);

private:
    void loadGuide();
    void showSection(int row);
    void followLink(const QUrl &url);

    QListWidget *sectionList = nullptr;
    QTextBrowser *sectionView = nullptr;
    QList<GuideSection> sections;
};
