#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Conversions for clipboard payloads: what the server sends and how it prints what it got.
namespace ClipboardText {

// UTF-8 to UTF-16LE bytes, with a terminating zero; invalid input becomes U+FFFD.
std::vector<uint8_t> utf16FromUtf8(const std::string &text);
// UTF-16LE bytes as printable UTF-8: control characters, lone surrogates and a trailing odd byte
// are escaped (\0 \n \r \t \\ \uXXXX \xNN), so a terminating zero stays visible.
std::string escapedUtf16(const uint8_t *data, size_t length);
std::string hex(const uint8_t *data, size_t length);
// Undoes \n, \t and \\ in a command argument.
std::string unescapeArgument(const std::string &text);

} // namespace ClipboardText
