#include "PaneSplitter.h"

#include <numeric>

namespace {

// Shares are kept in this unit so that dividing one leaves whole numbers.
constexpr int equalShare = 1000;

} // namespace

PaneSplitter::PaneSplitter(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this] { m_shares = sizes(); });
}

QList<int> PaneSplitter::shares() const
{
    const bool valid = m_shares.size() == count()
            && std::all_of(m_shares.cbegin(), m_shares.cend(), [](int s) { return s > 0; });
    return valid ? m_shares : QList<int>(count(), equalShare);
}

void PaneSplitter::setShares(const QList<int> &shares)
{
    m_shares = shares;
    setSizes(shares);
}

void PaneSplitter::insertPart(int index, QWidget *part, const QList<int> &shares)
{
    insertWidget(index, part);
    // Moved from another split, a widget comes hidden; it shows with the page.
    part->show();
    setShares(shares);
}

void PaneSplitter::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    // The toolkit hands growth out by size hints; the user's proportions are what should stay.
    if (m_shares.size() == count())
        setSizes(m_shares);
}

QList<int> PaneSplitter::sharedOut(QList<int> shares, int index, const QList<int> &parts)
{
    const double whole = shares.takeAt(index);
    const double sum = std::accumulate(parts.cbegin(), parts.cend(), 0.0);
    for (int i = 0; i < parts.size(); ++i)
        shares.insert(index + i,
                      qMax(1, qRound(sum > 0 ? whole * parts.at(i) / sum : whole / parts.size())));
    return shares;
}

QList<int> PaneSplitter::withEqualPart(QList<int> shares, int index)
{
    const double sum = std::accumulate(shares.cbegin(), shares.cend(), 0.0);
    const int parts = int(shares.size()) + 1;
    for (int &share : shares)
        share = qMax(1, qRound(share * (parts - 1) / double(parts)));
    shares.insert(index, shares.isEmpty() ? equalShare : qMax(1, qRound(sum / parts)));
    return shares;
}
