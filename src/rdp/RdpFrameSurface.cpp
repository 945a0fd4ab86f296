#include "RdpFrameSurface.h"

#include <QHash>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

struct RdpSurfaceBuffer
{
    // Guards the pixels: FreeRDP's drawing against the display's reading.
    std::mutex pixels;
    uchar *bits = nullptr;
    // The images' hold, and FreeRDP's once lent; the memory goes when all have let go.
    std::atomic_int holders = 1;
};

namespace {

// Cache lines, and the widest vector loads of the pixel converters.
constexpr size_t kAlignment = 64;

// Buffers by their pixel memory: the display and FreeRDP's free function know only that.
std::mutex g_buffersLock;
QHash<const uchar *, RdpSurfaceBuffer *> g_buffers;

RdpSurfaceBuffer *bufferOf(const void *bits)
{
    std::lock_guard lock(g_buffersLock);
    return g_buffers.value(static_cast<const uchar *>(bits), nullptr);
}

void letGo(RdpSurfaceBuffer *buffer)
{
    if (!buffer || buffer->holders.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    {
        std::lock_guard lock(g_buffersLock);
        g_buffers.remove(buffer->bits);
    }
    std::free(buffer->bits);
    delete buffer;
}

void releaseImage(void *buffer)
{
    letGo(static_cast<RdpSurfaceBuffer *>(buffer));
}

} // namespace

RdpFrameSurface::~RdpFrameSurface()
{
    reset();
}

bool RdpFrameSurface::allocate(QSize size)
{
    reset();
    if (size.isEmpty())
        return false;
    const qsizetype stride = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(stride) * size_t(size.height());
    auto *bits = static_cast<uchar *>(std::aligned_alloc(kAlignment, bytes));
    if (!bits)
        return false;
    // Black and opaque, as the display expects of RGB32, until the server draws.
    std::memset(bits, 0, bytes);
    for (size_t pixel = 3; pixel < bytes; pixel += 4)
        bits[pixel] = 0xff;
    auto *buffer = new (std::nothrow) RdpSurfaceBuffer;
    if (!buffer) {
        std::free(bits);
        return false;
    }
    buffer->bits = bits;
    {
        std::lock_guard lock(g_buffersLock);
        g_buffers.insert(bits, buffer);
    }
    // The desktop is opaque whatever its alpha bytes say; RGB32 (the same memory layout as
    // FreeRDP's BGRA32) spares the display blending and premultiplying every pixel.
    m_image = QImage(bits, size.width(), size.height(), stride, QImage::Format_RGB32, releaseImage,
                     buffer);
    m_buffer = buffer;
    m_bits = bits;
    return true;
}

void RdpFrameSurface::reset()
{
    endDrawing();
    m_image = QImage();
    m_buffer = nullptr;
    m_bits = nullptr;
}

void RdpFrameSurface::beginDrawing()
{
    if (m_drawing || !m_buffer)
        return;
    m_buffer->pixels.lock();
    m_drawing = true;
}

void RdpFrameSurface::endDrawing()
{
    if (!m_drawing)
        return;
    m_drawing = false;
    m_buffer->pixels.unlock();
}

uchar *RdpFrameSurface::lend()
{
    if (m_buffer)
        m_buffer->holders.fetch_add(1, std::memory_order_relaxed);
    return m_bits;
}

void RdpFrameSurface::releaseBuffer(void *bits)
{
    letGo(bufferOf(bits));
}

std::unique_lock<std::mutex> RdpFrameSurface::lockFor(const QImage &image)
{
    // The image holds the buffer, so it stays while the lock is taken and held.
    RdpSurfaceBuffer *buffer = image.isNull() ? nullptr : bufferOf(image.constBits());
    return buffer ? std::unique_lock(buffer->pixels) : std::unique_lock<std::mutex>();
}
