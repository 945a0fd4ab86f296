#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>

// Where a session is shown: a tab or pane of its own holding one stored profile, or a split of
// two or more of them side by side (horizontal) or one above the other (vertical).
struct SessionLayoutNode
{
    // The stored profile of a tab or pane; negative for a split.
    qint64 profileId = -1;
    Qt::Orientation orientation = Qt::Horizontal;
    // A split's children, and their shares of its width or height.
    QList<SessionLayoutNode> children;
    QList<int> sizes;

    bool isSplit() const { return !children.isEmpty(); }
    friend bool operator==(const SessionLayoutNode &a, const SessionLayoutNode &b);
};

// The session tabs of a window, as they are to be reopened at the next start. Only stored
// profiles are kept: nothing secret and nothing typed for one connection.
struct SessionLayout
{
    QList<SessionLayoutNode> tabs;
    int currentTab = -1;

    bool isEmpty() const { return tabs.isEmpty(); }
    // Adds a window's tab; sessions of no stored profile are left out, and a split left with one
    // of them becomes that one's tab.
    void addTab(const SessionLayoutNode &tab);
    QByteArray toJson() const;
    // Nothing for a text that is no layout; a layout read back is never deeper or larger than
    // one the program writes.
    static std::optional<SessionLayout> fromJson(const QByteArray &json);

    friend bool operator==(const SessionLayout &a, const SessionLayout &b)
    {
        return a.currentTab == b.currentTab && a.tabs == b.tabs;
    }
};
