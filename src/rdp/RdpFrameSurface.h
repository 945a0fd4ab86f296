#pragma once

#include <QImage>
#include <QSize>

#include <mutex>

struct RdpSurfaceBuffer;

// The picture FreeRDP draws into, handed to the display as it is: a frame reaches the screen
// without a copy on the way. FreeRDP draws into it only between beginDrawing and endDrawing, and
// whoever reads an image made here holds lockFor meanwhile, so a paint never sees a rectangle
// half decoded. Each desktop size gets a buffer of its own; one still shown outlives the
// session that drew it. Protocol thread, save lockFor.
class RdpFrameSurface
{
public:
    RdpFrameSurface() = default;
    RdpFrameSurface(const RdpFrameSurface &) = delete;
    RdpFrameSurface &operator=(const RdpFrameSurface &) = delete;
    ~RdpFrameSurface();

    // A new opaque black buffer of this size to draw into; false when there is no memory for it.
    [[nodiscard]] bool allocate(QSize size);
    void reset();
    [[nodiscard]] const uchar *bits() const { return m_bits; }
    [[nodiscard]] qsizetype stride() const { return m_image.bytesPerLine(); }
    // The buffer as an image for the display; it shares the memory FreeRDP draws into.
    [[nodiscard]] QImage image() const { return m_image; }
    // The buffer for FreeRDP to draw into, which it gives back through releaseBuffer.
    [[nodiscard]] uchar *lend();
    // Both may be called again while in effect.
    void beginDrawing();
    void endDrawing();

    // FreeRDP's free function for a buffer it was given: the image may live on.
    static void releaseBuffer(void *bits);
    // Any thread: keeps FreeRDP from drawing into the image's memory while the result lives.
    // Holds nothing for an image made elsewhere.
    [[nodiscard]] static std::unique_lock<std::mutex> lockFor(const QImage &image);

private:
    RdpSurfaceBuffer *m_buffer = nullptr;
    uchar *m_bits = nullptr;
    QImage m_image;
    bool m_drawing = false;
};
