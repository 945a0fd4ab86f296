#include "EventLog.h"
#include "ServerOptions.h"
#include "TestServer.h"

#include <freerdp/channels/channels.h>
#include <freerdp/crypto/certificate.h>
#include <freerdp/crypto/privatekey.h>
#include <winpr/ssl.h>
#include <winpr/wlog.h>
#include <winpr/wtsapi.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

// A bad file would otherwise surface only as a failure of every connection.
bool checkMaterial(const ServerOptions &options, std::string *error)
{
    rdpCertificate *certificate
            = freerdp_certificate_new_from_file(options.certificateFile.c_str());
    if (!certificate) {
        *error = "cannot read the certificate " + options.certificateFile;
        return false;
    }
    freerdp_certificate_free(certificate);
    rdpPrivateKey *key = freerdp_key_new_from_file(options.keyFile.c_str());
    if (!key) {
        *error = "cannot read the key " + options.keyFile;
        return false;
    }
    const bool rsa = freerdp_key_is_rsa(key);
    freerdp_key_free(key);
    if (!rsa) {
        *error = "the key is not an RSA key: " + options.keyFile;
        return false;
    }
    if (!options.samFile.empty() && !std::ifstream(options.samFile)) {
        *error = "cannot read the SAM file " + options.samFile;
        return false;
    }
    return true;
}

} // namespace

// FreeRDP's channel threads synchronise through WinPR events, which the race detector cannot see
// into; only reports from inside those libraries are silenced, never ones from this server.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:libfreerdp3.so\nrace:libfreerdp-server3.so\nrace:libwinpr3.so\n";
}

int main(int argc, char **argv)
{
    std::string error;
    const auto options
            = ServerOptions::parse(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::cerr << "ERROR " << error << "\n" << ServerOptions::usage();
        return 2;
    }
    if (options->help) {
        std::cout << ServerOptions::usage();
        return 0;
    }
    // The library's own log goes to stderr: stdout carries only event lines.
    wLog *root = WLog_GetRoot();
    WLog_SetLogAppenderType(root, WLOG_APPENDER_CONSOLE);
    if (wLogAppender *appender = WLog_GetLogAppender(root))
        WLog_ConfigureAppender(appender, "outputstream", const_cast<char *>("stderr"));
    if (!options->stall && !checkMaterial(*options, &error)) {
        std::cerr << "ERROR " << error << "\n";
        return 2;
    }
    // A client that vanishes mid-write must end its session, not the server.
    std::signal(SIGPIPE, SIG_IGN);
    winpr_InitializeSSL(WINPR_SSL_INIT_DEFAULT);
    WTSRegisterWtsApiFunctionTable(FreeRDP_InitWtsApi());
    TestServer server(*options);
    return server.run();
}
