#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// The one message each way between a later start and the running instance: a small versioned
// header, then a JSON object. Whatever arrives on the socket is read by these rules alone.
namespace InstanceMessage {

enum class Decoded { Incomplete, Complete, Bad };

constexpr int headerSize = 4 + 2 + 4;
constexpr quint32 maxPayloadSize = 64 * 1024;
constexpr int maxArguments = 256;

QByteArray encode(const QJsonObject &payload);

// A peer that sends something else, or too much, is cut off before its payload is read.
Decoded decode(const QByteArray &buffer, QJsonObject *payload);

// The later start's arguments, when the payload holds a list of strings of sensible length.
std::optional<QStringList> argumentsOf(const QJsonObject &payload);

} // namespace InstanceMessage
