/*
 * Shows the guide one section at a time, with the list selection as the only state that decides
 * what is rendered. Loading fills the section data and the list in the same order, so a list row
 * is also an index into the sections. A click in the list and a link inside the guide both end in
 * a row change, which renders that section.
 */
#include "UserGuideDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

UserGuideDialog::UserGuideDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Kestrune User Guide"));
    setWindowIcon(QApplication::windowIcon());
    resize(900, 640);

    auto *layout = new QVBoxLayout(this);
    // Margins of 16 on both sides leave 868 of the 900 pixels, which is what the splitter sizes
    // 220 and 648 add up to.
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    sectionList = new QListWidget(splitter);
    sectionList->setObjectName(QStringLiteral("sectionList"));
    sectionList->setMaximumWidth(220);
    sectionView = new QTextBrowser(splitter);
    sectionView->setObjectName(QStringLiteral("sectionView"));
    // Every link comes to followLink: in-guide links move the selection instead of navigating.
    sectionView->setOpenLinks(false);
    sectionView->setOpenExternalLinks(false);
    splitter->addWidget(sectionList);
    splitter->addWidget(sectionView);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // Without explicit sizes the list's wider size hint leaves a gap beside the capped list.
    splitter->setSizes({220, 648});
    layout->addWidget(splitter, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 0);

    connect(sectionList, &QListWidget::currentRowChanged, this, &UserGuideDialog::showSection);
    connect(sectionView, &QTextBrowser::anchorClicked, this, &UserGuideDialog::followLink);

    // Must follow the connections: selecting row 0 in there is what renders the first section.
    loadGuide();
}

void UserGuideDialog::loadGuide()
{
    QFile file(QStringLiteral(":/docs/USER_GUIDE.md"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    sections = splitGuideSections(QString::fromUtf8(file.readAll()));
    for (const GuideSection &section : std::as_const(sections))
        sectionList->addItem(section.title);
    if (!sections.isEmpty())
        sectionList->setCurrentRow(0);
}

void UserGuideDialog::showSection(int row)
{
    // The list reports row -1 when nothing is current.
    if (row < 0 || row >= sections.size())
        return;
    sectionView->document()->setMarkdown(sections.at(row).markdown,
                                         QTextDocument::MarkdownDialectGitHub);
}

void UserGuideDialog::followLink(const QUrl &url)
{
    // A link with a scheme goes to the desktop; the rest are taken as fragments within the guide.
    if (!url.scheme().isEmpty()) {
        QDesktopServices::openUrl(url);
        return;
    }
    const QString fragment = url.fragment();
    if (fragment.isEmpty())
        return;
    for (int row = 0; row < sections.size(); ++row) {
        // With equal anchors the first section wins.
        if (sections.at(row).anchor == fragment) {
            sectionList->setCurrentRow(row);
            return;
        }
    }
}
