/*
 * Converts text between UTF-8 and the little-endian UTF-16 bytes that the clipboard carries, and
 * renders received bytes as readable text or hex. Encoding decodes one code point at a time,
 * checks it and writes one or two units; printing goes the other way and escapes what would be
 * invisible or invalid. The functions keep no state, so they can be called in any order. Malformed
 * input does not make them fail: it turns into replacement characters or escapes.
 */
#include "ClipboardText.h"

#include <cstdio>

namespace {

// Low byte first, whatever the byte order of the host: 0x20ac is stored as ac 20.
void appendUnit(std::vector<uint8_t> *out, char16_t unit)
{
    out->push_back(uint8_t(unit & 0xff));
    out->push_back(uint8_t(unit >> 8));
}

// Code points above 0xffff become a surrogate pair. U+1F600 minus 0x10000 is 0xf600; its upper
// bits give 0xd800 + 0x3d = 0xd83d and its low ten bits 0xdc00 + 0x200 = 0xde00. The caller must
// have ruled out surrogates and values above 0x10ffff, as nothing is checked here.
void appendCodePoint(std::vector<uint8_t> *out, char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        appendUnit(out, char16_t(0xd800 + (cp >> 10)));
        appendUnit(out, char16_t(0xdc00 + (cp & 0x3ff)));
    } else {
        appendUnit(out, char16_t(cp));
    }
}

// The ranges pick the shortest form, and each following byte carries six bits. U+20AC takes three
// bytes: e2 82 ac.
void appendUtf8(std::string *out, char32_t cp)
{
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xc0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xe0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3f)));
        out->push_back(char(0x80 | (cp & 0x3f)));
    } else {
        out->push_back(char(0xf0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3f)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3f)));
        out->push_back(char(0x80 | (cp & 0x3f)));
    }
}

void appendEscape(std::string *out, const char *format, unsigned value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    out->append(buffer);
}

} // namespace

namespace ClipboardText {

std::vector<uint8_t> utf16FromUtf8(const std::string &text)
{
    std::vector<uint8_t> out;
    // One input byte yields at most one unit, and a four-byte sequence yields two, so twice the
    // input plus the terminator is enough without growing.
    out.reserve(text.size() * 2 + 2);
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // The lead byte tells how many continuation bytes follow and supplies the top bits of the
        // code point.
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // A stray continuation byte or an impossible lead byte costs one replacement
            // character, and decoding resumes at the next byte.
            appendUnit(&out, 0xfffd);
            ++i;
            continue;
        }
        bool valid = true;
        for (int k = 1; valid && k <= extra; ++k) {
            // The bounds test comes first, so a sequence cut off by the end of the text is
            // rejected without reading past it.
            if (i + size_t(k) >= n || (s[i + size_t(k)] & 0xc0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (s[i + size_t(k)] & 0x3f);
        }
        // Indexed by the number of continuation bytes: a smaller value means an overlong form. The
        // bytes c0 80 decode to 0, which is below 0x80, and are rejected.
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!valid || cp < minimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            appendUnit(&out, 0xfffd);
            // Skips just the lead byte, so the rest of a bad sequence is examined afresh. A
            // truncated e2 82 therefore gives two replacement characters.
            ++i;
            continue;
        }
        appendCodePoint(&out, cp);
        i += size_t(extra) + 1;
    }
    appendUnit(&out, 0);
    return out;
}

std::string escapedUtf16(const uint8_t *data, size_t length)
{
    std::string out;
    // Rounds down; a leftover odd byte is handled after the loop.
    const size_t units = length / 2;
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        // A high surrogate is joined with the next unit only if that is a low surrogate. Otherwise
        // it falls through to the switch and is escaped alone, and the next unit is looked at in
        // its own right.
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < units) {
            const char16_t low = char16_t(data[2 * i + 2] | (data[2 * i + 3] << 8));
            if (low >= 0xdc00 && low <= 0xdfff) {
                appendUtf8(&out, 0x10000 + ((char32_t(unit) - 0xd800) << 10) + (low - 0xdc00));
                ++i;
                continue;
            }
        }
        switch (unit) {
        case 0:
            out.append("\\0");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        // The backslash is doubled so that literal text such as \n cannot be mistaken for an
        // escaped line feed.
        case '\\':
            out.append("\\\\");
            break;
        default:
            if (unit < 0x20 || unit == 0x7f || (unit >= 0xd800 && unit <= 0xdfff))
                appendEscape(&out, "\\u%04x", unit);
            else
                appendUtf8(&out, unit);
        }
    }
    if (length % 2)
        appendEscape(&out, "\\x%02x", data[length - 1]);
    return out;
}

std::string hex(const uint8_t *data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xf]);
    }
    return out;
}

// Takes a backslash and its follower together, so two backslashes and an n give one backslash and
// an n, not a line feed. Other pairs, such as \r or \0, and a backslash at the very end stay as
// they are.
std::string unescapeArgument(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : '\\');
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace ClipboardText
