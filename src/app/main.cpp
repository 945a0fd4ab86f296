/*
 * Runs the program as one instance per socket path. A start first reads its arguments under a
 * temporary QCoreApplication and then ends at once, hands its request to a running instance, or
 * goes on to open its own window. The instance lock is taken before the hand-over is tried and let
 * go after the new instance has begun to listen. After the event loop the channel goes first, then
 * the window, and the application object last.
 */
#include "AppIcon.h"
#include "CommandLineRequest.h"
#include "DesktopLinkHandler.h"
#include "DetachedSessionThreads.h"
#include "InstanceChannel.h"
#include "SessionRequestHandler.h"
#include "SessionWindow.h"
#include "StoredProfileLookup.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
constexpr int detachedThreadsTimeoutMs = 5000;
constexpr int instanceLockTimeoutMs = 10000;
constexpr int failedHandOverExitCode = 1;

void print(const QString &text, int exitCode)
{
    if (text.isEmpty())
        return;
    // The exit code only picks the stream here: main also passes 1 to send a warning to stderr
    // while the program carries on.
    std::FILE *stream = exitCode == 0 ? stdout : stderr;
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Set before any application object, so the first look at the arguments knows them too.
void setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRUNE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tessaline.Kestrune"));
}
} // namespace

int main(int argc, char *argv[])
{
    // Registers the resource by name, which Qt requires when resources are linked in from a static
    // library.
    Q_INIT_RESOURCE(kodoterm_themes);
    setIdentity();

    // Both outlive the block below: the path is needed again for listening, and the lock has to
    // last until then.
    QString socketPath;
    std::unique_ptr<QLockFile> instanceLock;
    {
        // Help, version, mistakes and handing over to a running instance need no display.
        QCoreApplication probe(argc, argv);
        const CommandLineRequest request
                = CommandLineRequest::parse(QCoreApplication::arguments(), QDir::currentPath());
        if (request.endsAtOnce()) {
            print(request.output(), request.exitCode());
            return request.exitCode();
        }
        socketPath = InstanceChannel::defaultSocketPath();
        if (!socketPath.isEmpty()) {
            // Two starts at once must not both find no instance and both become one.
            instanceLock = std::make_unique<QLockFile>(socketPath + QStringLiteral(".lock"));
            instanceLock->tryLock(instanceLockTimeoutMs);
            InstanceReply reply;
            QString error;
            switch (InstanceChannel::handOver(socketPath, request.forwardedArguments(), &reply,
                                              &error)) {
            case InstanceChannel::HandOver::Answered:
                print(reply.message, reply.exitCode);
                return reply.exitCode;
            case InstanceChannel::HandOver::Failed:
                print(error + QLatin1Char('\n'), failedHandOverExitCode);
                return failedHandOverExitCode;
            case InstanceChannel::HandOver::NoInstance:
                break;
            }
        }
        // Reached only when no running instance took the request, and still before a display is
        // needed, so an error here ends the start on the terminal.
        const StoredProfileLookup stored = StoredProfileLookup::find(request.storedProfileNames());
        if (!stored.error.isEmpty()) {
            print(stored.error + QLatin1Char('\n'), CommandLineRequest::usageErrorExitCode);
            return CommandLineRequest::usageErrorExitCode;
        }
    }

    // The probe is gone by now, as Qt allows one application object at a time. A pointer lets the
    // end of main destroy this one after the window.
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(makeAppIcon());
    auto links = std::make_unique<DesktopLinkHandler>();

    auto window = std::make_unique<SessionWindow>();
    auto *requests = new SessionRequestHandler(window.get());
    // Lets tests running the real program see which tabs it opened.
    if (qEnvironmentVariableIsSet("KESTRUNE_PRINT_OPENED_TABS")) {
        QObject::connect(requests, &SessionRequestHandler::sessionOpened,
                         [](const QString &title) { print(title + QLatin1Char('\n'), 0); });
    }
    // Parsed afresh because QApplication strips the toolkit options it knows, such as -style, from
    // the arguments.
    const InstanceReply started = requests->handle(
            CommandLineRequest::parse(QApplication::arguments(), QDir::currentPath()));
    // Ending before listen() keeps later starts from handing over to an instance that is about to
    // exit.
    if (started.exitCode != 0) {
        print(started.message, started.exitCode);
        return started.exitCode;
    }

    auto channel = std::make_unique<InstanceChannel>();
    if (!socketPath.isEmpty()) {
        channel->setHandler([requests](const QStringList &arguments) {
            return requests->handleArguments(arguments);
        });
        QString error;
        if (!channel->listen(socketPath, &error))
            print(QStringLiteral("Later starts cannot hand over to this one: %1\n").arg(error), 1);
    }
    // With the channel listening, a start waiting for the lock can now reach this instance.
    // Without a socket path the pointer is null and this does nothing.
    instanceLock.reset();

    window->show();
    const int exitCode = QApplication::exec();
    // The channel's handler holds the raw requests pointer, so it goes before the window that
    // requests works on.
    channel.reset();
    window.reset();
    // A backend that was still busy when its tab closed may still run on its thread.
    if (!DetachedSessionThreads::waitForAll(detachedThreadsTimeoutMs)) {
        // Tearing the process down beneath it could crash; settings and profiles are written.
        std::fflush(nullptr);
        // _Exit skips static destructors and atexit handlers and need not flush stdio, hence the
        // flush before it.
        std::_Exit(exitCode);
    }
    links.reset();
    app.reset();
    return exitCode;
}
