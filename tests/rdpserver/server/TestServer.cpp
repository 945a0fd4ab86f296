#include "TestServer.h"

#include "ClipboardChannel.h"
#include "ClipboardText.h"
#include "DisplayChannel.h"
#include "DriveChannel.h"
#include "EventLog.h"
#include "MicrophoneChannel.h"
#include "PeerSession.h"
#include "SoundChannel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace {

// Bounds how long one wait for the network holds up the next look at the commands.
constexpr int loopTimeoutMs = 10;
// A client beyond this number is closed right after ACCEPTED is logged, which bounds the
// descriptors held.
constexpr int maxStalled = 64;

// Splits at runs of spaces into at most maxWords parts, the last of which keeps its inner spaces.
// With 3, "clip text a  b" gives "clip", "text" and "a  b".
std::vector<std::string> splitWords(const std::string &line, size_t maxWords)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size() && words.size() + 1 < maxWords) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        const size_t end = line.find(' ', i);
        words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
        i = end == std::string::npos ? line.size() : end;
    }
    // Dropped here too, so that a line ending in spaces yields no empty last word.
    while (i < line.size() && line[i] == ' ')
        ++i;
    if (i < line.size())
        words.push_back(line.substr(i));
    return words;
}

} // namespace

TestServer::TestServer(const ServerOptions &options)
    : m_options(options)
{ }

TestServer::~TestServer()
{
    m_session.reset();
    for (int fd : m_stalled)
        ::close(fd);
    // Still -1 when no socket could be created.
    if (m_listenSocket >= 0)
        ::close(m_listenSocket);
}

bool TestServer::listen(std::string *error)
{
    m_listenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenSocket < 0) {
        *error = "cannot create a socket";
        return false;
    }
    const int yes = 1;
    ::setsockopt(m_listenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(m_options.port));
    ::inet_pton(AF_INET, m_options.bindAddress.c_str(), &address.sin_addr);
    if (::bind(m_listenSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listenSocket, 8) != 0) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(m_options.port);
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listenSocket, reinterpret_cast<sockaddr *>(&address), &length);
    EventLog::line("LISTENING " + std::to_string(ntohs(address.sin_port)));
    return true;
}

// The result is the exit status of the process: 1 if the port cannot be had, 0 after "quit" or the
// end of the input.
int TestServer::run()
{
    std::string error;
    if (!listen(&error)) {
        EventLog::error(error);
        return 1;
    }
    for (;;) {
        while (const auto line = m_commands.next()) {
            if (!execute(*line))
                return 0;
        }
        // Asked only once next() has nothing more, so that lines already read are still carried
        // out.
        if (m_commands.atEnd())
            return 0;
        // While a session exists nobody else is accepted; a second client waits in the listen
        // backlog.
        if (m_session) {
            if (!m_session->iterate(loopTimeoutMs))
                endSession();
        } else {
            acceptClient(loopTimeoutMs);
        }
        serviceStalled();
    }
}

void TestServer::acceptClient(int timeoutMs)
{
    pollfd listening = {m_listenSocket, POLLIN, 0};
    // accept4() on this blocking socket could hold up the loop, so it is called only when a
    // connection is waiting.
    if (::poll(&listening, 1, timeoutMs) <= 0 || !(listening.revents & POLLIN))
        return;
    const int fd = ::accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    EventLog::line("ACCEPTED");
    if (m_options.stall) {
        if (int(m_stalled.size()) >= maxStalled)
            ::close(fd);
        else
            m_stalled.push_back(fd);
        // m_session stays empty, so run() comes back here and can hold many silent clients at
        // once.
        return;
    }
    m_session = std::make_unique<PeerSession>(fd, m_options);
    std::string error;
    // A failed start logs its error first and then DISCONNECTED through endSession(), the same end
    // that a running session has.
    if (!m_session->start(&error)) {
        EventLog::error(error);
        endSession();
    }
}

void TestServer::serviceStalled()
{
    // Stalled clients are read and ignored until they hang up.
    for (auto it = m_stalled.begin(); it != m_stalled.end();) {
        pollfd p = {*it, POLLIN, 0};
        char buffer[4096];
        // The zero timeout keeps the loop from blocking. read() gives 0 when the client hung up
        // and a negative value on an error; both end the entry, while received bytes are dropped.
        if (::poll(&p, 1, 0) > 0 && ::read(*it, buffer, sizeof buffer) <= 0) {
            ::close(*it);
            it = m_stalled.erase(it);
            EventLog::line("DISCONNECTED");
        } else {
            ++it;
        }
    }
}

void TestServer::endSession()
{
    m_session.reset();
    EventLog::line("DISCONNECTED");
}

bool TestServer::execute(const std::string &rawLine)
{
    std::string line = rawLine;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> words = splitWords(line, 3);
    if (words.empty())
        return true;
    if (words[0] == "quit") {
        EventLog::line("OK quit");
        return false;
    }
    const std::string &command = words[0];
    // Ending a session works at any stage of it; the rest needs an activated client.
    const bool needsActivation = command == "pointer" || command == "size" || command == "refresh"
            || command == "disp" || command == "clip";
    // Device channels outlive a reactivation.
    const bool needsSession = needsActivation || command == "logoff" || command == "drop"
            || command == "sound" || command == "drive" || command == "mic";
    if (!needsSession && command != "fps") {
        EventLog::error("unknown command: " + line);
        return true;
    }
    if (command == "fps" && !m_session) {
        int fps = 0;
        if (words.size() == 2 && parseInt(words[1], 0, 240, &fps)) {
            m_options.fps = fps;
            EventLog::line("OK fps");
        } else {
            EventLog::error("usage: fps N");
        }
        return true;
    }
    if (!m_session || (needsActivation && !m_session->isActive())) {
        EventLog::error("no active session");
        return true;
    }
    std::string error;
    const std::string name = words[0] == "pointer" || words[0] == "disp" || words[0] == "clip"
                    || words[0] == "sound" || words[0] == "drive" || words[0] == "mic"
            ? words[0] + (words.size() > 1 ? " " + words[1] : "")
            : words[0];
    if (executeSessionCommand(words, &error))
        EventLog::line("OK " + name);
    else
        EventLog::error(error);
    if (m_session->hasEnded())
        endSession();
    return true;
}

bool TestServer::executeSessionCommand(const std::vector<std::string> &words, std::string *error)
{
    PeerSession &session = *m_session;
    const std::string &command = words[0];
    const std::string argument = words.size() > 1 ? words[1] : "";
    const std::string rest = words.size() > 2 ? words[2] : "";
    if (command == "pointer") {
        if (argument == "color")
            return session.sendPointer(PeerSession::Pointer::Color, error);
        if (argument == "hidden")
            return session.sendPointer(PeerSession::Pointer::Hidden, error);
        if (argument == "default")
            return session.sendPointer(PeerSession::Pointer::Default, error);
        *error = "usage: pointer color|hidden|default";
        return false;
    }
    if (command == "logoff") {
        // The session ends in the library; the loop reports DISCONNECTED next.
        return session.logoff(error);
    }
    if (command == "drop") {
        session.drop();
        return true;
    }
    if (command == "size") {
        int width = 0;
        int height = 0;
        if (!parseSize(argument, &width, &height)) {
            *error = "usage: size WxH";
            return false;
        }
        return session.resize(width, height, error);
    }
    if (command == "fps") {
        int fps = 0;
        if (!parseInt(argument, 0, 240, &fps)) {
            *error = "usage: fps N";
            return false;
        }
        session.setFps(fps);
        return true;
    }
    if (command == "refresh")
        return session.sendFrame(error);
    if (command == "disp") {
        if (argument != "caps") {
            *error = "usage: disp caps";
            return false;
        }
        if (!session.display()) {
            *error = "display-control channel not open";
            return false;
        }
        return session.display()->sendCapabilities(error);
    }
    if (command == "clip") {
        ClipboardChannel *clipboard = session.clipboard();
        if (!clipboard) {
            *error = "clipboard channel not open";
            return false;
        }
        if (argument == "text")
            return clipboard->offerText(ClipboardText::unescapeArgument(rest), error);
        if (argument == "request") {
            int format = 0;
            if (!parseInt(rest, 1, 0x7fffffff, &format)) {
                *error = "usage: clip request FORMAT";
                return false;
            }
            return clipboard->requestData(uint32_t(format), error);
        }
        if (argument == "hostile") {
            std::istringstream stream(rest);
            std::string mode;
            std::string countText;
            stream >> mode >> countText;
            int count = 0;
            if (mode == "huge") {
                if (countText.empty())
                    count = 64;
                else if (!parseInt(countText, 1, 1024, &count)) {
                    *error = "usage: clip hostile huge [MiB]";
                    return false;
                }
                return clipboard->offerHostile(ClipboardChannel::Hostile::Huge, size_t(count),
                                               error);
            }
            if (mode == "unterminated")
                return clipboard->offerHostile(ClipboardChannel::Hostile::Unterminated, 0, error);
            if (mode == "odd")
                return clipboard->offerHostile(ClipboardChannel::Hostile::OddLength, 0, error);
            if (mode == "flood") {
                if (countText.empty())
                    count = 1000;
                else if (!parseInt(countText, 1, 100000, &count)) {
                    *error = "usage: clip hostile flood [N]";
                    return false;
                }
                return clipboard->floodFormatLists(count, error);
            }
            *error = "usage: clip hostile huge|unterminated|odd|flood";
            return false;
        }
        *error = "usage: clip text|request|hostile ...";
        return false;
    }
    if (command == "sound") {
        std::istringstream stream(rest);
        std::string frequencyText;
        std::string durationText;
        stream >> frequencyText >> durationText;
        int frequency = 0;
        int milliseconds = 0;
        if (argument != "tone" || !parseInt(frequencyText, 20, 20000, &frequency)
            || !parseInt(durationText, 10, 60000, &milliseconds)) {
            *error = "usage: sound tone HZ MS";
            return false;
        }
        if (!session.sound()) {
            *error = "sound channel not open";
            return false;
        }
        return session.sound()->playTone(frequency, milliseconds, error);
    }
    if (command == "drive") {
        std::istringstream stream(rest);
        std::string idText;
        std::string path;
        stream >> idText >> path;
        int id = 0;
        const bool known = argument == "read" || argument == "create";
        if (!known || !parseInt(idText, 0, 0x7fffffff, &id) || path.empty()) {
            *error = "usage: drive read|create ID PATH";
            return false;
        }
        DriveChannel *drives = session.drives();
        if (!drives) {
            *error = "device redirection channel not open";
            return false;
        }
        if (argument == "read")
            return drives->read(uint32_t(id), path, error);
        return drives->create(uint32_t(id), path, error);
    }
    if (command == "mic") {
        std::istringstream stream(rest);
        std::string path;
        std::string durationText;
        stream >> path >> durationText;
        int milliseconds = 0;
        if (argument != "record" || path.empty()
            || !parseInt(durationText, 10, 60000, &milliseconds)) {
            *error = "usage: mic record FILE MS";
            return false;
        }
        if (!session.microphone()) {
            *error = "microphone channel not open";
            return false;
        }
        return session.microphone()->record(path, milliseconds, error);
    }
    *error = "unknown command: " + command;
    return false;
}
