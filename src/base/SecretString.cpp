#include "SecretString.h"

SecretString::SecretString(const QString &text)
{
    if (text.isEmpty())
        return;
    m_buffer = std::make_shared<Buffer>();
    m_buffer->bytes = text.toUtf8();
}

SecretString::Buffer::~Buffer()
{
    // bytes is never shared: it was made by toUtf8() and only ever read.
    wipe(bytes.data(), std::size_t(bytes.size()));
}

const char *SecretString::utf8() const
{
    return m_buffer ? m_buffer->bytes.constData() : "";
}

QString SecretString::toString() const
{
    return m_buffer ? QString::fromUtf8(m_buffer->bytes) : QString();
}

void SecretString::wipe(void *data, std::size_t size)
{
    volatile auto *bytes = static_cast<volatile unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

void SecretString::wipe(QString &text, int holders)
{
    // Static text (a literal) has no writable buffer.
    const QArrayData *data = text.data_ptr().d_ptr();
    if (data && data->ref_.loadRelaxed() <= holders)
        wipe(const_cast<QChar *>(text.constData()), std::size_t(text.size()) * sizeof(QChar));
    text = QString();
}
