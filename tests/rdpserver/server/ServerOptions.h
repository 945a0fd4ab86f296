#pragma once

#include <optional>
#include <string>
#include <vector>

struct ServerOptions
{
    enum class Update { Full, Band };

    int port = 0;
    // An address of 127.0.0.0/8 to listen on, for a server only a tunnel may reach.
    std::string bindAddress = "127.0.0.1";
    bool rdpSecurity = true;
    bool tlsSecurity = true;
    bool nlaSecurity = true;
    std::string certificateFile;
    std::string keyFile;
    std::string samFile;
    int width = 0; // 0: the size the client asks for
    int height = 0;
    int fps = 10;
    Update update = Update::Full;
    bool stall = false;
    bool display = true;
    int displayDelayMs = 0; // -1: only on the "disp caps" command
    int displayMaxMonitors = 1;
    int displayMaxAreaA = 8192;
    int displayMaxAreaB = 8192;
    bool clipboard = true;
    bool graphics = false;
    bool autoReconnectCookie = false;
    int setupTimeoutMs = 30000;
    bool help = false;

    static std::string usage();
    // Fills *error and returns nullopt for a bad command line.
    static std::optional<ServerOptions> parse(const std::vector<std::string> &arguments,
                                              std::string *error);
};

bool parseSize(const std::string &text, int *width, int *height);
bool parseInt(const std::string &text, int minimum, int maximum, int *value);
