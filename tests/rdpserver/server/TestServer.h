#pragma once

#include "CommandReader.h"
#include "ServerOptions.h"

#include <memory>
#include <string>
#include <vector>

class PeerSession;

// Accepts one client at a time on 127.0.0.1 and carries out the commands from stdin.
class TestServer
{
public:
    explicit TestServer(const ServerOptions &options);
    ~TestServer();

    int run();

private:
    bool listen(std::string *error);
    void acceptClient(int timeoutMs);
    void serviceStalled();
    // Returns false on "quit".
    bool execute(const std::string &line);
    bool executeSessionCommand(const std::vector<std::string> &words, std::string *error);
    void endSession();

    ServerOptions m_options;
    CommandReader m_commands;
    int m_listenSocket = -1;
    std::vector<int> m_stalled;
    std::unique_ptr<PeerSession> m_session;
};
