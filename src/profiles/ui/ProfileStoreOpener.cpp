/*
 * Turns a saved choice into a store object. A local choice gives a ProfileRepository at once; the
 * other kind gives a TeamProfileRepository that may first need a password from the user. The
 * store's own state drives the prompts and their wording. The store is returned even when it still
 * has no accepted password, so a non-null result does not mean the database was reached.
 */
#include "ProfileStoreOpener.h"

#include "ProfileRepository.h"
#include "TeamProfileRepository.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

#include <atomic>

namespace {

constexpr int maxPasswordAttempts = 3;

// A store being replaced still holds its connection while the next one opens.
QString freshConnectionName(const char *kind)
{
    // The counter is shared by all kinds and goes up before use: the first store opened gets
    // kestrune_main_1, the next kestrune_main_2.
    static std::atomic<quint64> opened {0};
    return QStringLiteral("kestrune_%1_%2").arg(QLatin1String(kind)).arg(++opened);
}

// The settings' texts are shown as they are: a database or user name is no markup.
std::optional<QString> askPassword(QWidget *parent, const TeamProfileRepository &team)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Team Database"));
    dialog.setLabelText(
            team.problem() == TeamStoreState::Problem::PasswordRefused
                    ? QStringLiteral("The server refused the password for %1.\nPassword:")
                              .arg(team.displayName())
                    : QStringLiteral("Password for %1:").arg(team.displayName()));
    dialog.setTextEchoMode(QLineEdit::Password);
    // QInputDialog gives no access to its label, so the label is looked up among the children,
    // before exec() can draw the name as rich text.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    // Cancel gives no value, while accepting an empty field gives an empty password that uses up
    // an attempt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace

std::unique_ptr<ProfileStore> openProfileStore(const ProfileStoreChoice &choice, QWidget *parent)
{
    if (choice.kind == ProfileStoreChoice::Kind::Local)
        return std::make_unique<ProfileRepository>(freshConnectionName("main"));

    auto team
            = std::make_unique<TeamProfileRepository>(QStringLiteral("kestrune_team"), choice.team);
    // No prompt appears when the store needs no password from the start. After a refusal
    // needsPassword() holds again, and the third refusal or a cancel ends the loop.
    for (int attempt = 0; attempt < maxPasswordAttempts && team->needsPassword(); ++attempt) {
        const std::optional<QString> password = askPassword(parent, *team);
        if (!password)
            break;
        team->setPassword(*password);
    }
    return team;
}
