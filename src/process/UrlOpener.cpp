#include "UrlOpener.h"

#include "ChildDescriptors.h"

#include <QProcess>
#include <QUrl>

namespace {

// xdg-open's exit codes for a link it could not hand on.
QString reasonFor(int exitCode)
{
    switch (exitCode) {
    case 3:
        return QStringLiteral("no program to open it was found");
    case 4:
        return QStringLiteral("the program meant to open it failed");
    default:
        return QStringLiteral("xdg-open ended with code %1").arg(exitCode);
    }
}

} // namespace

void UrlOpener::open(const QUrl &url)
{
    // With a scheme the encoded link cannot begin with "-" and be read as an option.
    if (!url.isValid() || url.scheme().isEmpty()) {
        Q_EMIT openFailed(url, QStringLiteral("it is no complete link"));
        return;
    }
    // Not detached: only a child tells how it ended. xdg-open returns once the handler runs;
    // a browser it started outlives it, and us.
    auto *process = new QProcess(this);
    ChildDescriptors::confine(*process);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this,
            [this, process, url](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return;
                Q_EMIT openFailed(url,
                                  QStringLiteral("xdg-open, which opens links, is not installed"));
                process->deleteLater();
            });
    connect(process, &QProcess::finished, this,
            [this, process, url](int exitCode, QProcess::ExitStatus status) {
                // Killed from outside is no answer about the link.
                if (status == QProcess::NormalExit && exitCode != 0)
                    Q_EMIT openFailed(url, reasonFor(exitCode));
                process->deleteLater();
            });
    process->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
