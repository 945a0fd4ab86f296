#pragma once

#include <freerdp/server/rdpdr.h>

#include <string>

// The server end of device redirection ("rdpdr"), for the client's shared folders. It runs on
// a thread of the library's own; every answer is printed as it arrives.
class DriveChannel
{
public:
    DriveChannel(HANDLE channelManager, rdpContext *context);
    ~DriveChannel();
    DriveChannel(const DriveChannel &) = delete;
    DriveChannel &operator=(const DriveChannel &) = delete;

    bool open(std::string *error);

    // Paths are the remote side's, e.g. "\\notes.txt".
    bool read(uint32_t deviceId, const std::string &path, std::string *error);
    // Opens the file for writing, made empty or new, then closes it. (The library's own write
    // request cannot take the client's answer in FreeRDP 3.10.)
    bool create(uint32_t deviceId, const std::string &path, std::string *error);

private:
    struct Operation;

    static UINT onDeviceAnnounce(RdpdrServerContext *context, const RdpdrDevice *device);
    static UINT onDriveDelete(RdpdrServerContext *context, UINT32 deviceId);
    static void onOpenFileComplete(RdpdrServerContext *context, void *data, UINT32 status,
                                   UINT32 deviceId, UINT32 fileId);
    static void onReadFileComplete(RdpdrServerContext *context, void *data, UINT32 status,
                                   const char *buffer, UINT32 length);
    static void onCloseFileComplete(RdpdrServerContext *context, void *data, UINT32 status);

    RdpdrServerContext *m_context = nullptr;
    bool m_started = false;
};
