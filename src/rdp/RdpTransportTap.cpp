#include "RdpTransportTap.h"

#include "RdpClientContext.h"
#include "RdpServerWatch.h"

#include <freerdp/transport_io.h>

#include <QDateTime>

namespace RdpTransportTap {

namespace {

// Called by FreeRDP's transport on the protocol thread for each PDU it reads from the server.
int readPdu(rdpTransport *transport, wStream *stream)
{
    auto *client = reinterpret_cast<RdpClientContext *>(transport_get_context(transport));
    if (!client || !client->readPdu)
        return -1;
    const int read = client->readPdu(transport, stream);
    if (read > 0 && client->owner.serverWatch)
        client->owner.serverWatch->dataReceived(QDateTime::currentMSecsSinceEpoch());
    return read;
}

} // namespace

bool install(rdpContext *context)
{
    const rdpTransportIo *current = context ? freerdp_get_io_callbacks(context) : nullptr;
    if (!current)
        return false;
    if (current->ReadPdu == readPdu)
        return true;
    auto *client = reinterpret_cast<RdpClientContext *>(context);
    rdpTransportIo io = *current;
    client->readPdu = io.ReadPdu;
    io.ReadPdu = readPdu;
    return freerdp_set_io_callbacks(context, &io);
}

} // namespace RdpTransportTap
