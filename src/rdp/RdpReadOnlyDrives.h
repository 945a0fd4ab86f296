#pragma once

#include <freerdp/addin.h>

// FreeRDP lends a folder only for reading and writing alike. This puts a guard in front of the
// drives a profile shares read-only: requests that would change anything (open for writing,
// create, write, rename, delete, set attributes) are answered "access denied" before they reach
// FreeRDP's drive, the rest pass through.
namespace RdpReadOnlyDrives {

// FreeRDP's own add-in lookup, except that the drive's entry comes with the guard. Registered
// process-wide as the add-in provider.
PVIRTUALCHANNELENTRY addinEntry(LPCSTR name, LPCSTR subsystem, LPCSTR type, DWORD flags);

// Whether a create request (DR_CREATE_REQ) with these fields could change the folder.
[[nodiscard]] bool createWouldWrite(UINT32 desiredAccess, UINT32 createDisposition,
                                    UINT32 createOptions);

} // namespace RdpReadOnlyDrives
