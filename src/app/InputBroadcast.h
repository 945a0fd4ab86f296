#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class KodoTerm;

// Sends what is typed or pasted into one terminal of a chosen set to all of them, each encoding
// it in its own modes (cursor keys, bracketed paste), as if the user had typed it there. Only
// terminals take part, so remote desktops never receive it. A paste of several lines into
// several terminals is confirmed first.
class InputBroadcast : public QObject
{
    Q_OBJECT

public:
    explicit InputBroadcast(QWidget *dialogParent, QObject *parent = nullptr);
    ~InputBroadcast() override;

    void setTerminals(const QList<KodoTerm *> &terminals);
    void clear() { setTerminals({}); }
    QList<KodoTerm *> terminals() const;
    bool contains(const KodoTerm *terminal) const;
    // Input is only broadcast between two or more terminals.
    bool isActive() const { return m_members.size() > 1; }

    // Answers the paste question in tests and lets other windows ask in their own way.
    void setPasteConfirmation(std::function<bool(int lines, int terminals)> confirm);

Q_SIGNALS:
    void terminalsChanged();

private:
    struct Member
    {
        QPointer<KodoTerm> terminal;
        // Matched by address alone once the terminal is being destroyed and is no KodoTerm.
        const QObject *identity;
        QList<QMetaObject::Connection> connections;
    };

    void join(KodoTerm *terminal);
    void leave(Member &member);
    void forwardKey(KodoTerm *from, int key, Qt::KeyboardModifiers modifiers, const QString &text);
    void forwardPaste(KodoTerm *from, const QString &text);
    bool allowPaste(const QString &text) const;

    QWidget *m_dialogParent;
    QList<Member> m_members;
    std::function<bool(int lines, int terminals)> m_confirmPaste;
};
