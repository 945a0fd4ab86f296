#include "RdpGraphics.h"

#include "RdpClientContext.h"
#include "RdpDecoderThreads.h"
#include "RdpFrameGate.h"
#include "RdpFrameSurface.h"
#include "RdpServerWatch.h"
#include "RdpSessionHost.h"

#include <QDateTime>
#include <QImage>
#include <QPoint>

#include <freerdp/codec/color.h>
#include <freerdp/gdi/gdi.h>
#include <winpr/sysinfo.h>

#include <atomic>
#include <freerdp/graphics.h>
#include <winpr/crt.h>

namespace RdpGraphics {

namespace {

// FreeRDP allocates pointers at the prototype's size, so the converted shape rides along.
struct RdpPointer
{
    rdpPointer pointer;
    BYTE *image;
    UINT32 imageWidth;
    UINT32 imageHeight;
};

HGDI_WND primaryWindow(rdpContext *context)
{
    if (!context || !context->gdi || !context->gdi->primary || !context->gdi->primary->hdc
        || !context->gdi->primary->hdc->hwnd || !context->gdi->primary->hdc->hwnd->invalid)
        return nullptr;
    return context->gdi->primary->hdc->hwnd;
}

// FreeRDP calls this before it applies a batch of drawing orders, and before it copies the
// pipeline's surfaces to the screen.
BOOL beginPaint(rdpContext *context)
{
    if (const RdpContextOwner *owner = rdpOwnerOf(context); owner && owner->frameSurface)
        owner->frameSurface->beginDrawing();
    if (HGDI_WND window = primaryWindow(context)) {
        window->invalid->null = TRUE;
        // The renderer only ever appends to this list; left alone it grows for the whole session.
        window->ninvalid = 0;
    }
    return TRUE;
}

// FreeRDP calls this once a batch of drawing orders is on the surface, and also without a batch
// before it resizes the surface. A frame often arrives as several batches, so the frame gate
// decides when the display hears of it; it gathers the rectangles drawn until then.
BOOL endPaint(rdpContext *context)
{
    HGDI_WND window = primaryWindow(context);
    const RdpContextOwner *owner = rdpOwnerOf(context);
    if (owner && owner->frameSurface)
        owner->frameSurface->endDrawing();
    if (!window || window->invalid->null || !owner || !owner->frameGate)
        return TRUE;
    RdpFrameGate &gate = *owner->frameGate;
    RdpServerWatch *watch = owner->serverWatch;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto drawn = [&](const QRect &area) {
        gate.drawn(area);
        if (watch)
            watch->drawn(area, now);
    };
    const HGDI_RGN invalid = window->invalid;
    if (window->ninvalid <= 0 || !window->cinvalid) {
        drawn(QRect(invalid->x, invalid->y, invalid->w, invalid->h));
        return TRUE;
    }
    for (INT32 i = 0; i < window->ninvalid; ++i) {
        const GDI_RGN &area = window->cinvalid[i];
        drawn(QRect(area.x, area.y, area.w, area.h));
    }
    return TRUE;
}

// The renderer's own handlers, the same functions for every session.
std::atomic<pBitmapUpdate> g_rendererBitmapUpdate {nullptr};
std::atomic<pSurfaceBits> g_rendererSurfaceBits {nullptr};

// A server that offers the graphics pipeline may still draw the first frames as bitmaps, until
// the pipeline's channel is open. Bitmaps still coming a while later mean the server offers none.
constexpr UINT64 pipelineGraceMs = 3000;

void noteBitmapPath(rdpContext *context)
{
    RdpClientContext *client = rdpClientOf(context);
    if (!client || client->graphicsPathLogged || context->gdi->gfx)
        return;
    const UINT64 now = GetTickCount64();
    if (client->firstBitmapMs == 0)
        client->firstBitmapMs = now;
    if (now - client->firstBitmapMs < pipelineGraceMs)
        return;
    client->graphicsPathLogged = true;
    if (RdpSessionHost *host = rdpHostOf(context))
        host->logLine(QStringLiteral("RDP graphics: bitmap updates; the server offers no "
                                     "graphics pipeline."));
}

BOOL bitmapUpdate(rdpContext *context, const BITMAP_UPDATE *bitmap)
{
    noteBitmapPath(context);
    const pBitmapUpdate renderer = g_rendererBitmapUpdate.load();
    return renderer ? renderer(context, bitmap) : TRUE;
}

BOOL surfaceBits(rdpContext *context, const SURFACE_BITS_COMMAND *command)
{
    noteBitmapPath(context);
    const pSurfaceBits renderer = g_rendererSurfaceBits.load();
    return renderer ? renderer(context, command) : TRUE;
}

// FreeRDP calls this for the server's begin- and end-of-frame markers around surface updates.
BOOL surfaceFrameMarker(rdpContext *context, const SURFACE_FRAME_MARKER *marker)
{
    const RdpContextOwner *owner = rdpOwnerOf(context);
    if (!owner || !owner->frameGate || !marker)
        return TRUE;
    RdpFrameGate &gate = *owner->frameGate;
    if (marker->frameAction == SURFACECMD_FRAMEACTION_BEGIN)
        gate.frameBegun(QDateTime::currentMSecsSinceEpoch());
    else if (marker->frameAction == SURFACECMD_FRAMEACTION_END)
        gate.frameEnded();
    return gate.rendererFrameMarker ? gate.rendererFrameMarker(context, marker) : TRUE;
}

// FreeRDP calls this when the server changed the desktop size (deactivate/reactivate).
BOOL desktopResize(rdpContext *context)
{
    if (!context || !context->settings || !context->gdi)
        return FALSE;
    const UINT32 width = freerdp_settings_get_uint32(context->settings, FreeRDP_DesktopWidth);
    const UINT32 height = freerdp_settings_get_uint32(context->settings, FreeRDP_DesktopHeight);
    const RdpContextOwner *owner = rdpOwnerOf(context);
    if (!owner || !owner->frameSurface)
        return FALSE;
    // A buffer of its own for the new size: the display keeps showing the old one meanwhile.
    RdpFrameSurface &surface = *owner->frameSurface;
    if (!surface.allocate(QSize(int(width), int(height)))
        || !gdi_resize_ex(context->gdi, width, height, UINT32(surface.stride()),
                          PIXEL_FORMAT_BGRA32, surface.lend(), RdpFrameSurface::releaseBuffer))
        return FALSE;
    if (RdpSessionHost *host = rdpHostOf(context))
        host->showDesktopSize(QSize(int(width), int(height)));
    return TRUE;
}

// FreeRDP calls this when the server defines a new pointer shape (also for cached ones).
BOOL pointerNew(rdpContext *context, rdpPointer *pointer)
{
    if (!context || !pointer || !context->gdi)
        return FALSE;
    auto *shape = reinterpret_cast<RdpPointer *>(pointer);
    shape->image = nullptr;
    shape->imageWidth = 0;
    shape->imageHeight = 0;
    if (pointer->width == 0 || pointer->height == 0)
        return TRUE;
    const size_t bytes = size_t(pointer->width) * pointer->height * 4;
    auto *image = static_cast<BYTE *>(winpr_aligned_malloc(bytes, 16));
    if (!image)
        return FALSE;
    if (!freerdp_image_copy_from_pointer_data(
                image, PIXEL_FORMAT_BGRA32, 0, 0, 0, pointer->width, pointer->height,
                pointer->xorMaskData, pointer->lengthXorMask, pointer->andMaskData,
                pointer->lengthAndMask, pointer->xorBpp, &context->gdi->palette)) {
        winpr_aligned_free(image);
        return FALSE;
    }
    shape->image = image;
    shape->imageWidth = pointer->width;
    shape->imageHeight = pointer->height;
    return TRUE;
}

// FreeRDP calls this when a pointer leaves its cache or the session ends.
void pointerFree(rdpContext *, rdpPointer *pointer)
{
    if (!pointer)
        return;
    auto *shape = reinterpret_cast<RdpPointer *>(pointer);
    winpr_aligned_free(shape->image);
    shape->image = nullptr;
}

// FreeRDP calls this when the server selects a pointer shape.
BOOL pointerSet(rdpContext *context, rdpPointer *pointer)
{
    if (!context || !pointer)
        return FALSE;
    RdpSessionHost *host = rdpHostOf(context);
    const auto *shape = reinterpret_cast<const RdpPointer *>(pointer);
    if (!host || !shape->image)
        return TRUE;
    const QImage image(shape->image, int(shape->imageWidth), int(shape->imageHeight),
                       qsizetype(shape->imageWidth) * 4, QImage::Format_ARGB32);
    host->showCursor(image.copy(), QPoint(int(pointer->xPos), int(pointer->yPos)));
    return TRUE;
}

// FreeRDP calls this when the server hides the pointer.
BOOL pointerSetNull(rdpContext *context)
{
    if (RdpSessionHost *host = rdpHostOf(context))
        host->hideCursor();
    return TRUE;
}

// FreeRDP calls this when the server asks for the system's default pointer.
BOOL pointerSetDefault(rdpContext *context)
{
    if (RdpSessionHost *host = rdpHostOf(context))
        host->resetCursor();
    return TRUE;
}

} // namespace

void publishFrame(rdpContext *context)
{
    const RdpContextOwner *owner = rdpOwnerOf(context);
    const rdpGdi *gdi = context ? context->gdi : nullptr;
    if (!owner || !owner->host || !owner->frameGate || !owner->frameSurface)
        return;
    const QRegion damage = owner->frameGate->takeDamage();
    const RdpFrameSurface &surface = *owner->frameSurface;
    if (!gdi || !surface.bits() || gdi->primary_buffer != surface.bits())
        return;
    const QImage frame = surface.image();
    owner->host->showFrame(frame, damage & frame.rect());
}

// Called by freerdp_connect once the connection is up, before the first update arrives.
BOOL postConnect(freerdp *instance)
{
    if (!instance || !instance->context || !instance->context->settings)
        return FALSE;
    rdpContext *context = instance->context;
    const RdpContextOwner *owner = rdpOwnerOf(context);
    if (!owner || !owner->frameSurface)
        return FALSE;
    // FreeRDP draws straight into the buffer the display shows.
    RdpFrameSurface &surface = *owner->frameSurface;
    const QSize size(int(freerdp_settings_get_uint32(context->settings, FreeRDP_DesktopWidth)),
                     int(freerdp_settings_get_uint32(context->settings, FreeRDP_DesktopHeight)));
    if (!surface.allocate(size)
        || !gdi_init_ex(instance, PIXEL_FORMAT_BGRA32, UINT32(surface.stride()), surface.lend(),
                        RdpFrameSurface::releaseBuffer))
        return FALSE;
    RdpDecoderThreads::dropSharedH264(context->codecs);
    if (!RdpDecoderThreads::release(context->settings))
        return FALSE;
    context->update->BeginPaint = beginPaint;
    context->update->EndPaint = endPaint;
    context->update->DesktopResize = desktopResize;
    if (context->update->BitmapUpdate != bitmapUpdate) {
        g_rendererBitmapUpdate = context->update->BitmapUpdate;
        context->update->BitmapUpdate = bitmapUpdate;
    }
    if (context->update->SurfaceBits != surfaceBits) {
        g_rendererSurfaceBits = context->update->SurfaceBits;
        context->update->SurfaceBits = surfaceBits;
    }
    if (owner->frameGate) {
        owner->frameGate->rendererFrameMarker = context->update->SurfaceFrameMarker;
        context->update->SurfaceFrameMarker = surfaceFrameMarker;
    }
    if (context->graphics) {
        rdpPointer prototype = {};
        prototype.size = sizeof(RdpPointer);
        prototype.New = pointerNew;
        prototype.Free = pointerFree;
        prototype.Set = pointerSet;
        prototype.SetNull = pointerSetNull;
        prototype.SetDefault = pointerSetDefault;
        graphics_register_pointer(context->graphics, &prototype);
    }
    if (RdpSessionHost *host = rdpHostOf(context)) {
        host->showDesktopSize(
                QSize(int(freerdp_settings_get_uint32(context->settings, FreeRDP_DesktopWidth)),
                      int(freerdp_settings_get_uint32(context->settings, FreeRDP_DesktopHeight))));
    }
    return TRUE;
}

} // namespace RdpGraphics
