#include "RdpDescriptorBudget.h"

#include "RdpErrorText.h"

#include <QDir>

#include <sys/resource.h>
#include <unistd.h>

namespace RdpDescriptorBudget {

qint64 perSession()
{
    constexpr qint64 kFixed = 18;
    const qint64 cores = qMax<qint64>(1, sysconf(_SC_NPROCESSORS_ONLN));
    return 2 * (kFixed + cores);
}

QString shortage(qint64 needed)
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return {};
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    if (!descriptors.exists())
        return {};
    // The listing holds one descriptor of its own while it reads.
    const qint64 open = qMax<qint64>(
            0,
            descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size()
                    - 1);
    const auto allowed = qint64(limit.rlim_cur);
    if (allowed - open >= needed)
        return {};
    return RdpErrorText::descriptorsExhausted(open, allowed);
}

} // namespace RdpDescriptorBudget
