/*
 * Shows a centred title, a short explanation and a column of buttons, each of which does nothing
 * but pass its click on as one of the widget's signals. The owner connects to those signals and
 * carries out the action.
 */
#include "EmptyProfilesHint.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EmptyProfilesHint::EmptyProfilesHint(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyProfilesHint"));
    auto *title = new QLabel(QStringLiteral("No profiles yet"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *text = new QLabel(QStringLiteral("Create a profile, bring in the hosts you already "
                                           "have, or connect once without a profile."),
                            this);
    text->setWordWrap(true);
    for (QLabel *label : {title, text}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
    }

    auto *layout = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height, which keeps the block centred
    // vertically.
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(text);
    // Takes the signal as a member pointer, so the click is connected signal to signal with no
    // slot between; the checked flag that clicked carries is dropped.
    const auto addButton = [this, layout](const QString &label, const char *name,
                                          void (EmptyProfilesHint::*signal)()) {
        auto *button = new QPushButton(label, this);
        // The first button added becomes the proxy, so giving this widget the focus lands on "New
        // Profile...". Reordering the calls below changes that.
        if (!focusProxy())
            setFocusProxy(button);
        button->setObjectName(QLatin1String(name));
        button->setMinimumWidth(280);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        connect(button, &QPushButton::clicked, this, signal);
    };
    addButton(QStringLiteral("New Profile..."), "hintNewProfile",
              &EmptyProfilesHint::newProfileRequested);
    addButton(QStringLiteral("Import from SSH Configuration..."), "hintImportSshConfig",
              &EmptyProfilesHint::sshConfigImportRequested);
    addButton(QStringLiteral("Import .rdp Files..."), "hintImportRdp",
              &EmptyProfilesHint::rdpImportRequested);
    addButton(QStringLiteral("Import JSON Export..."), "hintImportJson",
              &EmptyProfilesHint::jsonImportRequested);
    addButton(QStringLiteral("Quick Connect (Ctrl+K)"), "hintQuickConnect",
              &EmptyProfilesHint::quickConnectRequested);
    layout->addStretch();
}
