/*
 * Wraps FreeRDP's drive in steps. addinEntry swaps the drive's entry point for guardedDriveEntry,
 * which gives the drive of a read-only folder another registration function. That function,
 * registerGuarded, replaces the device's request and free handlers and keeps the originals in
 * g_guarded. From then on guardedRequest denies changing requests and sends the rest to the
 * original handler, until guardedFree drops the entry. The lock covers the map and is never held
 * while an original handler runs.
 */
#include "RdpReadOnlyDrives.h"

#include "RdpClientContext.h"
#include "RdpDeviceOptions.h"

#include <freerdp/channels/rdpdr.h>
#include <freerdp/client/channels.h>
#include <freerdp/settings.h>
#include <winpr/nt.h>
#include <winpr/stream.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace RdpReadOnlyDrives {

namespace {

struct Originals
{
    pcIRPRequest irpRequest;
    pcFreeDevice free;
};

// Every session's drives, under one lock: rdpdr calls in on its own threads.
std::mutex g_guardedMutex;
std::unordered_map<DEVICE *, Originals> g_guarded;

// Process-wide because the callback signatures leave no room for them; each is set before the
// function that reads it is handed out.
std::atomic<PDEVICE_SERVICE_ENTRY> g_driveEntry {nullptr};
std::atomic<pcRegisterDevice> g_registerDevice {nullptr};

constexpr UINT32 kWriteAccess = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA
        | FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER
        | GENERIC_WRITE | GENERIC_ALL;
// DesiredAccess, AllocationSize, FileAttributes, SharedAccess: the bytes before the disposition.
constexpr size_t kDispositionOffset = 4 + 8 + 4 + 4;

// Finishes the request without the drive: sets the status and sends answerBytes of zeros as the
// body the reply still needs.
UINT deny(IRP *irp, size_t answerBytes)
{
    irp->IoStatus = UINT32(STATUS_ACCESS_DENIED);
    if (!Stream_EnsureRemainingCapacity(irp->output, answerBytes))
        return CHANNEL_RC_NO_MEMORY;
    Stream_Zero(irp->output, answerBytes);
    return irp->Complete(irp);
}

// Called by rdpdr for every request to a guarded drive, on rdpdr's thread.
UINT guardedRequest(DEVICE *device, IRP *irp)
{
    pcIRPRequest original = nullptr;
    {
        std::lock_guard lock(g_guardedMutex);
        const auto found = g_guarded.find(device);
        if (found != g_guarded.end())
            original = found->second.irpRequest;
    }
    if (!original || !irp)
        return ERROR_INVALID_PARAMETER;
    switch (irp->MajorFunction) {
    case IRP_MJ_CREATE: {
        wStream *input = irp->input;
        // 20 bytes up to the disposition, then 4 each for disposition and options: 28 must remain
        // before the reads below.
        if (!Stream_CheckAndLogRequiredLength("kestrune.rdp", input, kDispositionOffset + 8))
            return ERROR_INVALID_DATA;
        // Stream_Pointer does not advance the stream, so the original handler still parses the
        // request from its start and sees the access rewritten below.
        auto *fields = static_cast<BYTE *>(Stream_Pointer(input));
        UINT32 access = 0;
        UINT32 disposition = 0;
        UINT32 options = 0;
        std::memcpy(&access, fields, 4);
        std::memcpy(&disposition, fields + kDispositionOffset, 4);
        std::memcpy(&options, fields + kDispositionOffset + 4, 4);
        // FileId (4 bytes) and Information (1 byte) follow the status.
        if (createWouldWrite(access, disposition, options))
            return deny(irp, 5);
        // "As much as allowed" would open for writing what can be written.
        if (access & MAXIMUM_ALLOWED) {
            access = (access & ~UINT32(MAXIMUM_ALLOWED)) | GENERIC_READ;
            std::memcpy(fields, &access, 4);
        }
        break;
    }
    case IRP_MJ_WRITE:
        return deny(irp, 5);
    case IRP_MJ_SET_INFORMATION:
    case IRP_MJ_SET_VOLUME_INFORMATION:
        return deny(irp, 4);
    default:
        break;
    }
    return original(device, irp);
}

// Called by rdpdr when it frees the drive at the end of the session.
UINT guardedFree(DEVICE *device)
{
    pcFreeDevice original = nullptr;
    {
        std::lock_guard lock(g_guardedMutex);
        const auto found = g_guarded.find(device);
        if (found != g_guarded.end()) {
            original = found->second.free;
            // Erased before the original frees the device, since a new device could get the same
            // address.
            g_guarded.erase(found);
        }
    }
    return original ? original(device) : CHANNEL_RC_OK;
}

// FreeRDP's drive registers itself through this in place of rdpdr's own registration.
UINT registerGuarded(DEVMAN *devman, DEVICE *device)
{
    const pcRegisterDevice registerDevice = g_registerDevice.load();
    if (!registerDevice || !device)
        return ERROR_INVALID_PARAMETER;
    {
        std::lock_guard lock(g_guardedMutex);
        // Saved before the handlers are swapped, as guardedRequest fails a device it can't find in
        // the map.
        g_guarded[device] = {device->IRPRequest, device->Free};
    }
    device->IRPRequest = guardedRequest;
    device->Free = guardedFree;
    const UINT result = registerDevice(devman, device);
    if (result != CHANNEL_RC_OK) {
        std::lock_guard lock(g_guardedMutex);
        const Originals originals = g_guarded[device];
        // Hands the device back as it came, so a caller that frees it after the failure reaches
        // the drive's own handler.
        device->IRPRequest = originals.irpRequest;
        device->Free = originals.free;
        g_guarded.erase(device);
    }
    return result;
}

bool sharedReadOnly(const DEVICE_SERVICE_ENTRY_POINTS *points)
{
    const RdpContextOwner *owner = rdpOwnerOf(points->rdpcontext);
    if (!owner || !owner->devices || !points->device || !points->device->Name)
        return false;
    const QString name = QString::fromUtf8(points->device->Name);
    // The folder is found by its remote name, so remoteFolderName must give the same text the
    // device was created with; the first match decides.
    for (const RdpSharedFolder &folder : owner->devices->folders) {
        if (remoteFolderName(folder) == name)
            return folder.readOnly;
    }
    return false;
}

// Called by rdpdr for each shared folder while its channel connects.
UINT guardedDriveEntry(PDEVICE_SERVICE_ENTRY_POINTS points)
{
    const PDEVICE_SERVICE_ENTRY driveEntry = g_driveEntry.load();
    if (!driveEntry || !points)
        return ERROR_INVALID_PARAMETER;
    if (!sharedReadOnly(points))
        return driveEntry(points);
    g_registerDevice = points->RegisterDevice;
    // A copy, so that rdpdr's own entry points keep their registration function for drives that
    // need no guard.
    DEVICE_SERVICE_ENTRY_POINTS guarded = *points;
    guarded.RegisterDevice = registerGuarded;
    return driveEntry(&guarded);
}

} // namespace

bool createWouldWrite(UINT32 desiredAccess, UINT32 createDisposition, UINT32 createOptions)
{
    // Dispositions other than FILE_OPEN can create or replace a file: GENERIC_READ with
    // FILE_OPEN_IF counts as writing, while with FILE_OPEN it does not unless delete-on-close is
    // set.
    return (desiredAccess & kWriteAccess) != 0 || createDisposition != FILE_OPEN
            || (createOptions & FILE_DELETE_ON_CLOSE) != 0;
}

PVIRTUALCHANNELENTRY addinEntry(LPCSTR name, LPCSTR subsystem, LPCSTR type, DWORD flags)
{
    const PVIRTUALCHANNELENTRY entry
            = freerdp_channels_load_static_addin_entry(name, subsystem, type, flags);
    if (!entry || !name || !type || std::strcmp(name, "drive") != 0
        || std::strcmp(type, "DeviceServiceEntry") != 0)
        return entry;
    g_driveEntry = reinterpret_cast<PDEVICE_SERVICE_ENTRY>(entry);
    return reinterpret_cast<PVIRTUALCHANNELENTRY>(guardedDriveEntry);
}

} // namespace RdpReadOnlyDrives
