#include "RdpDescriptorBudget.h"

#include "RdpErrorText.h"

#include <QDir>

#include <sys/resource.h>

namespace RdpDescriptorBudget {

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
