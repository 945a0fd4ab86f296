/*
 * Frames a JSON object behind a ten-byte header and takes it apart again. Decoding starts over
 * from the whole buffer each time, so a caller appends bytes and retries while the result is
 * Incomplete.
 */
#include "InstanceMessage.h"

#include <QDataStream>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

constexpr quint32 messageMagic = 0x4B535452; // "KSTR"
constexpr quint16 messageVersion = 1;

} // namespace

namespace InstanceMessage {

QByteArray encode(const QJsonObject &payload)
{
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    // The field types and their order must match the reads in decode and add up to headerSize.
    stream << messageMagic << messageVersion << quint32(body.size());
    // Appended directly, as streaming a QByteArray would put a second length before it.
    message.append(body);
    return message;
}

Decoded decode(const QByteArray &buffer, QJsonObject *payload)
{
    if (buffer.size() < headerSize)
        return Decoded::Incomplete;
    QDataStream stream(buffer);
    quint32 magic = 0;
    quint16 version = 0;
    quint32 size = 0;
    stream >> magic >> version >> size;
    if (magic != messageMagic || version != messageVersion || size > maxPayloadSize)
        return Decoded::Bad;
    if (buffer.size() < headerSize + qsizetype(size))
        return Decoded::Incomplete;
    // The buffer must end with the message: for a two-byte body, 11 bytes are Incomplete, 12 are
    // decoded and 13 are Bad.
    if (buffer.size() > headerSize + qsizetype(size))
        return Decoded::Bad;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(headerSize), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Decoded::Bad;
    *payload = document.object();
    return Decoded::Complete;
}

std::optional<QStringList> argumentsOf(const QJsonObject &payload)
{
    const QJsonValue value = payload.value(QLatin1String("arguments"));
    if (!value.isArray() || value.toArray().size() > maxArguments)
        return std::nullopt;
    QStringList arguments;
    // One entry that is no string rejects the whole list; an empty list is valid.
    for (const QJsonValue &argument : value.toArray()) {
        if (!argument.isString())
            return std::nullopt;
        arguments << argument.toString();
    }
    return arguments;
}

} // namespace InstanceMessage
