#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <memory>

// A password kept as UTF-8 and wiped from memory when its last copy goes. Copies share one
// buffer, so a secret handed through queued signals leaves no stray copy behind.
class SecretString
{
public:
    SecretString() = default;
    // Implicit, so that options can be written with a typed password; the caller still owns and
    // must wipe the QString it passed.
    SecretString(const QString &text);

    [[nodiscard]] bool isEmpty() const { return !m_buffer || m_buffer->bytes.isEmpty(); }
    // NUL-terminated; valid while this copy lives.
    [[nodiscard]] const char *utf8() const;
    // A UTF-16 copy for code that needs one; the caller wipes it with wipe() when done.
    [[nodiscard]] QString toString() const;
    void clear() { m_buffer.reset(); }

    // Overwrites memory so that no compiler may drop the stores.
    static void wipe(void *data, std::size_t size);
    // Overwrites a string's characters, then empties it. The buffer is overwritten only when no
    // more than holders strings share it (this one and those the caller knows of), so that no
    // one else's text is ever changed.
    static void wipe(QString &text, int holders = 1);

private:
    struct Buffer
    {
        QByteArray bytes;
        ~Buffer();
    };

    std::shared_ptr<Buffer> m_buffer;
};

Q_DECLARE_METATYPE(SecretString)
