#pragma once

#include <QList>
#include <QSplitter>

// A split of a page's panes that remembers the shares its parts were given or dragged to, and
// keeps them as it grows or shrinks. The toolkit's own sizes are pixels of the moment, and
// before the page is first shown those of a placeholder size; the shares are what a layout
// keeps across restarts.
class PaneSplitter : public QSplitter
{
    Q_OBJECT

public:
    explicit PaneSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

    // One positive share per part; equal ones when none were given for the parts there are.
    QList<int> shares() const;
    void setShares(const QList<int> &shares);
    void insertPart(int index, QWidget *part, const QList<int> &shares);

    // Shares with the one at `index` divided among `parts` as they divide among themselves.
    static QList<int> sharedOut(QList<int> shares, int index, const QList<int> &parts);
    // Shares with a new part at `index` as large as the average, the others keeping their
    // proportions.
    static QList<int> withEqualPart(QList<int> shares, int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<int> m_shares;
};
