/*
 * Lists the client's shared drives and carries out asynchronous file requests on them. read() and
 * create() only ask for an open; the rest happens in the completion callbacks, which read or close
 * the file and print the result. An Operation travels through the library as the callback's data
 * pointer and is owned by exactly one step at a time: each step wraps it in a unique_ptr and
 * releases it once the next request has been accepted.
 */
#include "DriveChannel.h"

#include "EventLog.h"

#include <winpr/file.h>
#include <winpr/nt.h>

#include <algorithm>
#include <memory>

namespace {

// A read asks for one block of this size at offset 0, so longer files are printed only up to here.
constexpr UINT32 readLength = 4096;
constexpr UINT32 fileOpen = 0x00000001; // FILE_OPEN
constexpr UINT32 fileOverwriteIf = 0x00000005; // FILE_OVERWRITE_IF
constexpr UINT32 genericRead = 0x80000000;
constexpr UINT32 genericWrite = 0x40000000;

std::string status(UINT32 value)
{
    return " status=" + EventLog::hex(value, 8);
}

// A drive's device data: its full name, UTF-8 and zero-terminated.
std::string deviceData(const RdpdrDevice *device)
{
    if (!device->DeviceData || device->DeviceDataLength == 0)
        return {};
    const auto *text = reinterpret_cast<const char *>(device->DeviceData);
    // The search for the terminator stops at the announced length or 512 bytes, whichever is
    // smaller, so unterminated data is not read past its end.
    return std::string(text, strnlen(text, std::min<size_t>(device->DeviceDataLength, 512)));
}

} // namespace

// What a callback must know about the request it completes. The kind decides what follows the
// open; fileId stays 0 until the open has succeeded.
struct DriveChannel::Operation
{
    enum class Kind { Read, Create } kind;
    uint32_t deviceId;
    uint32_t fileId = 0;
};

DriveChannel::DriveChannel(HANDLE channelManager, rdpContext *context)
    : m_context(rdpdr_server_context_new(channelManager))
{
    if (!m_context)
        return;
    // The context is filled in before open() starts the channel, since callbacks may come on the
    // library's thread from then on.
    m_context->data = this;
    m_context->rdpcontext = context;
    m_context->supported = RDPDR_DTYP_FILESYSTEM;
    m_context->ReceiveDeviceAnnounce = onDeviceAnnounce;
    m_context->OnDriveDelete = onDriveDelete;
    m_context->OnDriveOpenFileComplete = onOpenFileComplete;
    m_context->OnDriveReadFileComplete = onReadFileComplete;
    m_context->OnDriveCloseFileComplete = onCloseFileComplete;
}

DriveChannel::~DriveChannel()
{
    if (!m_context)
        return;
    // Stopped before the context is freed, and only if Start succeeded.
    if (m_started)
        m_context->Stop(m_context);
    rdpdr_server_context_free(m_context);
}

bool DriveChannel::open(std::string *error)
{
    if (!m_context) {
        *error = "cannot create the device redirection channel";
        return false;
    }
    if (m_context->Start(m_context) != CHANNEL_RC_OK) {
        *error = "cannot start the device redirection channel";
        return false;
    }
    m_started = true;
    EventLog::line("DRIVES_OPENED");
    return true;
}

// Called on the channel's thread for each device the client announces.
UINT DriveChannel::onDeviceAnnounce(RdpdrServerContext *, const RdpdrDevice *device)
{
    // Other device types are passed over without an error, so the channel carries on.
    if (!device || device->DeviceType != RDPDR_DTYP_FILESYSTEM)
        return CHANNEL_RC_OK;
    // The name is a fixed-size array that may be full with no terminator, hence the bounded
    // length.
    const std::string dosName(device->PreferredDosName,
                              strnlen(device->PreferredDosName, sizeof device->PreferredDosName));
    EventLog::line("DRIVE id=" + std::to_string(device->DeviceId) + " dos_name=" + dosName
                   + " name=" + deviceData(device));
    return CHANNEL_RC_OK;
}

UINT DriveChannel::onDriveDelete(RdpdrServerContext *, UINT32 deviceId)
{
    EventLog::line("DRIVE_REMOVED id=" + std::to_string(deviceId));
    return CHANNEL_RC_OK;
}

// Needs a successful open() first. True means only that the request went out; the outcome is
// printed later as DRIVE_READ.
bool DriveChannel::read(uint32_t deviceId, const std::string &path, std::string *error)
{
    // Owned here until the request is accepted, so a failed call frees it on return.
    auto operation = std::make_unique<Operation>(Operation {Operation::Kind::Read, deviceId});
    if (m_context->DriveOpenFile(m_context, operation.get(), deviceId, path.c_str(), genericRead,
                                 fileOpen)
        != CHANNEL_RC_OK) {
        *error = "cannot ask to open the file";
        return false;
    }
    // From here the callback owns the operation. It may already have run and freed it on the other
    // thread, which does no harm, as release() only forgets the pointer.
    operation.release();
    return true;
}

bool DriveChannel::create(uint32_t deviceId, const std::string &path, std::string *error)
{
    auto operation = std::make_unique<Operation>(Operation {Operation::Kind::Create, deviceId});
    if (m_context->DriveOpenFile(m_context, operation.get(), deviceId, path.c_str(),
                                 genericRead | genericWrite, fileOverwriteIf)
        != CHANNEL_RC_OK) {
        *error = "cannot ask to open the file";
        return false;
    }
    // Handed over as in read(); onOpenFileComplete sees Kind::Create and closes the file instead
    // of reading it.
    operation.release();
    return true;
}

// The steps of a read follow each other on the channel's thread.
void DriveChannel::onOpenFileComplete(RdpdrServerContext *context, void *data, UINT32 result,
                                      UINT32 deviceId, UINT32 fileId)
{
    // Takes ownership back, so every early return below frees the operation.
    std::unique_ptr<Operation> operation(static_cast<Operation *>(data));
    if (!operation)
        return;
    if (operation->kind == Operation::Kind::Create) {
        EventLog::line("DRIVE_CREATE device=" + std::to_string(deviceId) + status(result));
        // The file id is used only after success. The close carries no operation, because its
        // completion has nothing to look up.
        if (result == STATUS_SUCCESS)
            context->DriveCloseFile(context, nullptr, deviceId, fileId);
        return;
    }
    if (result != STATUS_SUCCESS) {
        EventLog::line("DRIVE_READ device=" + std::to_string(deviceId) + status(result));
        return;
    }
    // Kept for the close after the read, because the read's completion is not given a file id.
    operation->fileId = fileId;
    if (context->DriveReadFile(context, operation.get(), deviceId, fileId, readLength, 0)
        != CHANNEL_RC_OK) {
        EventLog::error("cannot ask for the file's data");
        return;
    }
    // The same operation now belongs to onReadFileComplete.
    operation.release();
}

void DriveChannel::onReadFileComplete(RdpdrServerContext *context, void *data, UINT32 result,
                                      const char *buffer, UINT32 length)
{
    std::unique_ptr<Operation> operation(static_cast<Operation *>(data));
    if (!operation)
        return;
    std::string text;
    // Newlines are written as a backslash and n so that the event stays on one line; other bytes
    // go out unchanged. A null buffer gives an empty text.
    for (UINT32 i = 0; buffer && i < length; ++i)
        text += buffer[i] == '\n' ? std::string("\\n") : std::string(1, buffer[i]);
    EventLog::line("DRIVE_READ device=" + std::to_string(operation->deviceId) + status(result)
                   + " length=" + std::to_string(length) + " text=" + text);
    // The file is open whatever the read returned, so it is closed after a failed read too.
    context->DriveCloseFile(context, nullptr, operation->deviceId, operation->fileId);
}

// Nothing to free or continue: both closes pass a null operation.
void DriveChannel::onCloseFileComplete(RdpdrServerContext *, void *, UINT32) { }
