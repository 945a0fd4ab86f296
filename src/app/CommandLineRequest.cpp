/*
 * Turns an argument list into a request and, in the same pass, builds an equivalent list that
 * another instance can parse. Options are read first, then the targets, which become profiles
 * here, while names for --connect are only collected. Help and version return before any of that.
 * Each mistake goes through fail(), which drops what was gathered, so a caller gets either a whole
 * request or a refusal with its message and exit code.
 */
#include "CommandLineRequest.h"

#include "ConnectTargetCheck.h"
#include "SessionLink.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include "RdpFileParser.h"
#include "RdpLibraryVersion.h"

namespace {

// Both places are filled by one arg() call, so a "%2" inside the version text would not be
// replaced in turn.
QString versionLine()
{
    const QString version = QCoreApplication::applicationVersion().trimmed();
    return QStringLiteral("Kestrune Version: %1 | Qt runtime linked dynamically\n%2")
            .arg(version.isEmpty() ? QStringLiteral("Development build") : version,
                 RdpLibraryVersion::line());
}

// The toolkit's own options, which the GUI application consumes after this first reading.
void addToolkitOptions(QCommandLineParser &parser)
{
    // These must be declared as taking a value. Otherwise "-platform offscreen" would leave
    // "offscreen" among the targets, where it is refused as neither a link nor an .rdp file.
    const QStringList withValue {
            QStringLiteral("platform"),
            QStringLiteral("platformpluginpath"),
            QStringLiteral("platformtheme"),
            QStringLiteral("plugin"),
            QStringLiteral("display"),
            QStringLiteral("geometry"),
            QStringLiteral("qwindowgeometry"),
            QStringLiteral("qwindowicon"),
            QStringLiteral("qwindowtitle"),
            QStringLiteral("style"),
            QStringLiteral("stylesheet"),
            QStringLiteral("session"),
            QStringLiteral("name"),
            QStringLiteral("title"),
    };
    for (const QString &name : withValue) {
        QCommandLineOption option(name, QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // These stand alone; declared with a value, they would swallow the argument after them, such
    // as a link.
    const QStringList flags {QStringLiteral("reverse"), QStringLiteral("nograb"),
                             QStringLiteral("dograb"), QStringLiteral("sync"),
                             QStringLiteral("widgetcount")};
    for (const QString &name : flags) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// The profile is meant for use only when the error is empty; a failed target check leaves both
// filled.
struct FileProfile
{
    Profile profile;
    QString error;
};

FileProfile profileFromRdpFile(const QString &path)
{
    FileProfile result;
    const RdpFileImport import = RdpFileParser::parseFile(path);
    if (!import.error.isEmpty()) {
        result.error = import.error;
        return result;
    }
    result.profile = import.profile;
    // Id and protocol are set whatever the import put there, and before the target check, which is
    // given the whole profile.
    result.profile.id = -1;
    result.profile.protocol = protocolText(Protocol::Rdp);
    // The file's user is the remote account; the tab asks for one the file does not name.
    const QString problem = connectTargetProblem(result.profile, MissingUser::AskedAtConnect);
    if (!problem.isEmpty())
        result.error = QStringLiteral("%1: %2").arg(path, problem);
    return result;
}

} // namespace

// Uses the parser's parse(), which reports errors back, and not process(), which would end the
// program, here perhaps a running instance reading a later start's request.
CommandLineRequest CommandLineRequest::parse(const QStringList &arguments,
                                             const QString &workingDirectory)
{
    CommandLineRequest request;
    QCommandLineParser parser;
    // Lets "-platform" be read as one long option instead of a row of single letters. "-c" and
    // "-v" still work, as names of one letter.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
            QStringLiteral("Organize SSH and RDP connection profiles and open each session in a "
                           "tab. A running Kestrune opens the sessions of later starts."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption(
            QStringList {QStringLiteral("v"), QStringLiteral("version")},
            QStringLiteral("Print the version and exit."));
    parser.addOption(versionOption);
    const QCommandLineOption connectOption(
            QStringList {QStringLiteral("c"), QStringLiteral("connect")},
            QStringLiteral("Open a session for the stored profile with exactly this name."),
            QStringLiteral("name"));
    parser.addOption(connectOption);
    const QCommandLineOption newProfileOption(QStringLiteral("new-profile"),
                                              QStringLiteral("Open the New Profile dialog."));
    parser.addOption(newProfileOption);
    const QCommandLineOption quickConnectOption(
            QStringLiteral("quick-connect"),
            QStringLiteral("Ask for an ssh:// or rdp:// link and open it."));
    parser.addOption(quickConnectOption);
    addToolkitOptions(parser);
    parser.addPositionalArgument(
            QStringLiteral("targets"),
            QStringLiteral("ssh://[user@]host[:port] or rdp://[user@]host[:port] links (IPv6 "
                           "addresses in brackets) and .rdp files, each opened in a tab."),
            QStringLiteral("[targets...]"));

    // A request from outside may lack even the program name.
    if (!parser.parse(arguments.isEmpty() ? QStringList {QStringLiteral("kestrune")} : arguments)) {
        request.fail(parser.errorText() + QStringLiteral("\nTry \"kestrune --help\"."));
        return request;
    }
    // Help is tested before version, so it wins when both are given. Neither looks at the targets,
    // so a bad one beside them goes unreported.
    if (parser.isSet(helpOption)) {
        request.m_endsAtOnce = true;
        request.m_output = parser.helpText();
        return request;
    }
    if (parser.isSet(versionOption)) {
        request.m_endsAtOnce = true;
        request.m_output = versionLine() + QLatin1Char('\n');
        return request;
    }

    // The first place belongs to the program name, which the parser skips. With no arguments
    // value(0) gives an empty string, which still keeps the place, so the receiver loses no real
    // argument.
    QStringList forwarded {arguments.value(0)};
    for (const QString &name : parser.values(connectOption)) {
        // Only the test trims: a name of blanks is refused, but any other is kept with its blanks,
        // because the stored name must match exactly.
        if (name.trimmed().isEmpty()) {
            request.fail(QStringLiteral("--connect needs a profile name."));
            return request;
        }
        request.m_storedProfileNames << name;
        forwarded << QStringLiteral("--connect") << name;
    }
    request.m_newProfile = parser.isSet(newProfileOption);
    if (request.m_newProfile)
        forwarded << QStringLiteral("--new-profile");
    request.m_quickConnect = parser.isSet(quickConnectOption);
    if (request.m_quickConnect)
        forwarded << QStringLiteral("--quick-connect");

    QStringList targets;
    for (QString target : parser.positionalArguments()) {
        // Launchers hand files over as file:// links.
        if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(target);
            const bool onThisMachine
                    = url.host().isEmpty() || url.host() == QLatin1String("localhost");
            if (!url.isLocalFile() || !onThisMachine) {
                request.fail(QStringLiteral("Not a local file: %1").arg(target));
                return request;
            }
            // From here on the link is a plain path and must pass the same .rdp test as one typed
            // by hand.
            target = url.toLocalFile();
        } else if (SessionLink::looksLikeLink(target)) {
            const SessionLink link = SessionLink::parse(target);
            if (!link.isValid()) {
                request.fail(link.error);
                return request;
            }
            request.m_unstoredProfiles << link.profile;
            // The link goes on as it was given, and the receiving instance parses and checks it
            // again.
            targets << target;
            continue;
        }
        if (!target.endsWith(QLatin1String(".rdp"), Qt::CaseInsensitive)) {
            request.fail(QStringLiteral("Not an ssh:// or rdp:// link nor an .rdp file: %1")
                                 .arg(target));
            return request;
        }
        // With the working directory /home/a, "../b/x.rdp" becomes /home/b/x.rdp. The absolute
        // path is also what gets forwarded, so the receiver's own directory does not matter.
        const QString path = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(target));
        // The file is read now so that mistakes show at this start; an instance that receives the
        // path reads it once more.
        const FileProfile file = profileFromRdpFile(path);
        if (!file.error.isEmpty()) {
            request.fail(file.error);
            return request;
        }
        request.m_unstoredProfiles << file.profile;
        targets << path;
    }
    // Targets after "--", so that none is read as an option by the instance it goes to.
    if (!targets.isEmpty())
        forwarded << QStringLiteral("--") << targets;
    // Set only at the end, so help, version and refused requests have nothing to forward.
    request.m_forwardedArguments = forwarded;
    return request;
}

// False for a plain start, and also for help, version and refused requests, which carry no names,
// profiles or dialogs.
bool CommandLineRequest::asksForAnything() const
{
    return !m_storedProfileNames.isEmpty() || !m_unstoredProfiles.isEmpty() || m_newProfile
            || m_quickConnect;
}

// Starts from a fresh request, so profiles from good targets before the bad one are dropped: one
// mistake refuses the whole command line.
void CommandLineRequest::fail(const QString &message)
{
    *this = CommandLineRequest();
    m_endsAtOnce = true;
    m_exitCode = usageErrorExitCode;
    m_output = message + QLatin1Char('\n');
}
