#include "ServerOptions.h"

#include <arpa/inet.h>

#include <charconv>
#include <sstream>

// Accepts text only if all of it is one decimal number within the inclusive range. std::from_chars
// skips no leading blanks and takes no plus sign, so " 80" and "+80" fail. "80a" stops before the
// end and fails on the pointer comparison, and a number too large for int fails through the error
// code. *value stays untouched on failure.
bool parseInt(const std::string &text, int minimum, int maximum, int *value)
{
    int parsed = 0;
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, parsed);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || parsed < minimum
        || parsed > maximum)
        return false;
    *value = parsed;
    return true;
}

// Splits at the first lowercase x: "1024x768" gives 1024 and 768. In "800x600x2" the second half
// is "600x2", which parseInt refuses.
bool parseSize(const std::string &text, int *width, int *height)
{
    const auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    // Locals hold both halves until each has passed, so a bad height can't leave a new width
    // behind in the caller's variables.
    int w = 0;
    int h = 0;
    // The moving block needs some width; above 8192 no client accepts the desktop.
    if (!parseInt(text.substr(0, x), 64, 8192, &w) || !parseInt(text.substr(x + 1), 64, 8192, &h))
        return false;
    *width = w;
    *height = h;
    return true;
}

std::string ServerOptions::usage()
{
    return "Usage: kestrune_rdp_test_server [options]\n"
           "An RDP server for tests; listens on 127.0.0.1 only. See README.md.\n"
           "  --port N                 port (0 picks a free one; default 0)\n"
           "  --bind ADDRESS           loopback address to listen on (default 127.0.0.1)\n"
           "  --security LIST          rdp, tls, nla or all, comma-separated (default all)\n"
           "  --cert FILE --key FILE   PEM certificate and RSA key (required)\n"
           "  --sam FILE               SAM file for NLA (required for nla)\n"
           "  --size WxH               desktop size (default: what the client asks for)\n"
           "  --fps N                  frames per second, 0 = on request only (default 10)\n"
           "  --update full|band       each frame sends the whole desktop or only the band\n"
           "  --stall                  accept connections and never answer\n"
           "  --no-disp                no display-control channel\n"
           "  --gfx                    offer the graphics pipeline; frames go that way once the\n"
           "                           client confirmed it (planar-coded tiles)\n"
           "  --disp-delay-ms N        delay of the display-control capabilities, -1 = on command\n"
           "  --disp-max-monitors N    announced maximum monitor count (default 1)\n"
           "  --disp-max-area AxB      announced maximum area factors (default 8192x8192)\n"
           "  --no-clipboard           no clipboard channel\n"
           "  --arc-cookie             hand the client an auto-reconnect cookie after log-on\n"
           "  --setup-timeout-ms N     drop a client not activated after N ms (default 30000)\n"
           "  --help                   this text\n";
}

std::optional<ServerOptions> ServerOptions::parse(const std::vector<std::string> &arguments,
                                                  std::string *error)
{
    ServerOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &name = arguments[i];
        const auto value = [&](std::string *out) {
            if (i + 1 >= arguments.size()) {
                *error = "missing value for " + name;
                return false;
            }
            *out = arguments[++i];
            return true;
        };
        std::string v;
        if (name == "--help") {
            options.help = true;
        } else if (name == "--stall") {
            options.stall = true;
        } else if (name == "--no-disp") {
            options.display = false;
        } else if (name == "--gfx") {
            options.graphics = true;
        } else if (name == "--arc-cookie") {
            options.autoReconnectCookie = true;
        } else if (name == "--no-clipboard") {
            options.clipboard = false;
        } else if (name == "--bind") {
            if (!value(&v))
                return std::nullopt;
            in_addr address {};
            if (::inet_pton(AF_INET, v.c_str(), &address) != 1
                || (ntohl(address.s_addr) >> 24) != 127) {
                *error = "bad bind address (not in 127.0.0.0/8): " + v;
                return std::nullopt;
            }
            options.bindAddress = v;
        } else if (name == "--port") {
            if (!value(&v))
                return std::nullopt;
            if (!parseInt(v, 0, 65535, &options.port)) {
                *error = "bad port: " + v;
                return std::nullopt;
            }
        } else if (name == "--security") {
            if (!value(&v))
                return std::nullopt;
            options.rdpSecurity = options.tlsSecurity = options.nlaSecurity = false;
            std::istringstream list(v);
            std::string item;
            while (std::getline(list, item, ',')) {
                if (item == "rdp") {
                    options.rdpSecurity = true;
                } else if (item == "tls") {
                    options.tlsSecurity = true;
                } else if (item == "nla") {
                    options.nlaSecurity = true;
                } else if (item == "all") {
                    options.rdpSecurity = options.tlsSecurity = options.nlaSecurity = true;
                } else {
                    *error = "bad security protocol: " + item;
                    return std::nullopt;
                }
            }
            if (!options.rdpSecurity && !options.tlsSecurity && !options.nlaSecurity) {
                *error = "no security protocol given";
                return std::nullopt;
            }
        } else if (name == "--cert") {
            if (!value(&options.certificateFile))
                return std::nullopt;
        } else if (name == "--key") {
            if (!value(&options.keyFile))
                return std::nullopt;
        } else if (name == "--sam") {
            if (!value(&options.samFile))
                return std::nullopt;
        } else if (name == "--size") {
            if (!value(&v))
                return std::nullopt;
            if (!parseSize(v, &options.width, &options.height)) {
                *error = "bad size: " + v;
                return std::nullopt;
            }
        } else if (name == "--fps") {
            if (!value(&v))
                return std::nullopt;
            if (!parseInt(v, 0, 240, &options.fps)) {
                *error = "bad fps: " + v;
                return std::nullopt;
            }
        } else if (name == "--update") {
            if (!value(&v))
                return std::nullopt;
            if (v == "full") {
                options.update = Update::Full;
            } else if (v == "band") {
                options.update = Update::Band;
            } else {
                *error = "bad update mode: " + v;
                return std::nullopt;
            }
        } else if (name == "--disp-delay-ms") {
            if (!value(&v))
                return std::nullopt;
            if (!parseInt(v, -1, 600000, &options.displayDelayMs)) {
                *error = "bad delay: " + v;
                return std::nullopt;
            }
        } else if (name == "--setup-timeout-ms") {
            if (!value(&v))
                return std::nullopt;
            if (!parseInt(v, 100, 600000, &options.setupTimeoutMs)) {
                *error = "bad timeout: " + v;
                return std::nullopt;
            }
        } else if (name == "--disp-max-monitors") {
            if (!value(&v))
                return std::nullopt;
            if (!parseInt(v, 1, 16, &options.displayMaxMonitors)) {
                *error = "bad monitor count: " + v;
                return std::nullopt;
            }
        } else if (name == "--disp-max-area") {
            if (!value(&v))
                return std::nullopt;
            if (!parseSize(v, &options.displayMaxAreaA, &options.displayMaxAreaB)) {
                *error = "bad area: " + v;
                return std::nullopt;
            }
        } else {
            *error = "unknown option: " + name;
            return std::nullopt;
        }
    }
    if (options.help)
        return options;
    if (!options.stall && (options.certificateFile.empty() || options.keyFile.empty())) {
        *error = "--cert and --key are required";
        return std::nullopt;
    }
    if (options.nlaSecurity && !options.stall && options.samFile.empty()) {
        *error = "--sam is required for nla";
        return std::nullopt;
    }
    return options;
}
