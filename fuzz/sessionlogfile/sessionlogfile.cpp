// A plain session log fed whatever a program may print, in whatever pieces the terminal reads
// it: the file never holds an escape or another control character but tab and line feed, each
// line is one time stamp and at most the longest line a log keeps, the file grows with the
// output and no faster, and text without control characters comes through whole.
//
// The first byte says how often the rest is fed in a row, up to 4096 times (so that lines longer
// than the fuzzer's inputs are seen), the second seeds the sizes of the pieces.
#include "SessionLogFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// "[yyyy-MM-dd HH:mm:ss] "
constexpr qsizetype kStampLength = 22;

struct Fixture
{
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> folder;
};

Fixture &fixture()
{
    static Fixture *f = new Fixture;
    return *f;
}

bool isStamp(const QByteArray &line)
{
    if (line.size() < kStampLength || line.at(0) != '[' || line.at(20) != ']' || line.at(21) != ' ')
        return false;
    for (qsizetype i = 1; i < 20; ++i) {
        const char c = line.at(i);
        const bool expected = (i == 5 || i == 8) ? c == '-'
                : i == 11                        ? c == ' '
                : (i == 14 || i == 17)           ? c == ':'
                                                 : (c >= '0' && c <= '9');
        if (!expected)
            return false;
    }
    return true;
}

// What a plain log must read for output without control characters: the same lines, cut
// where they get too long.
QByteArray expectedText(const QByteArray &output)
{
    QByteArray text;
    qsizetype length = 0;
    for (const char c : output) {
        if (c == '\n') {
            text += '\n';
            length = 0;
            continue;
        }
        if (length == SessionLogFile::longestLine) {
            text += '\n';
            length = 0;
        }
        text += c;
        ++length;
    }
    if (length > 0)
        text += '\n';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fixture &f = fixture();
    f.app = std::make_unique<QCoreApplication>(*argc, *argv);
    const QString shm = QStringLiteral("/dev/shm");
    f.folder = std::make_unique<QTemporaryDir>(
            QFileInfo(shm).isDir() ? shm + QStringLiteral("/kestrune-fuzz-XXXXXX") : QString());
    std::atexit([] { fixture().folder->remove(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int repeats = 1 << (data[0] % 13);
    uint32_t seed = data[1] * 2654435761u + 1;
    const QByteArray once(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    QByteArray output;
    for (int i = 0; i < repeats; ++i)
        output += once;

    const QString folder = fixture().folder->filePath(QStringLiteral("logs"));
    QByteArray written;
    {
        SessionLogFile log(SessionLogFile::Format::Plain);
        if (!log.open(folder, QStringLiteral("fuzz")))
            __builtin_trap();
        for (qsizetype at = 0; at < output.size();) {
            seed = seed * 1103515245u + 12345u;
            const qsizetype piece = 1 + qsizetype((seed >> 16) % 257);
            log.writeOutput(output.mid(at, piece));
            at += piece;
        }
        const QString path = log.filePath();
        log.close();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            __builtin_trap();
        written = file.readAll();
        file.close();
        QFile::remove(path);
    }

    for (const char c : written) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\n') || u == 0x7f)
            __builtin_trap();
    }
    if (!written.isEmpty() && !written.endsWith('\n'))
        __builtin_trap();
    QByteArray text;
    qsizetype lines = 0;
    for (const QByteArray &line : written.split('\n')) {
        if (line.isEmpty())
            continue;
        ++lines;
        if (!isStamp(line) || line.size() > kStampLength + SessionLogFile::longestLine)
            __builtin_trap();
        text += line.mid(kStampLength) + '\n';
    }
    // A line per line feed, per cut of a long line and one for what is left at the end.
    const qsizetype mostLines
            = output.count('\n') + output.size() / SessionLogFile::longestLine + 1;
    if (lines > mostLines)
        __builtin_trap();
    const bool controlFree = std::all_of(output.cbegin(), output.cend(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '\n' || (u >= 0x20 && u < 0x7f);
    });
    if (controlFree && text != expectedText(output))
        __builtin_trap();
    return 0;
}
