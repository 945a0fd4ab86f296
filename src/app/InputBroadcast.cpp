/*
 * Mirrors keys and pastes from one member terminal to the others, through signal connections that
 * join makes and leave undoes. The guard set on each member answers whether a paste may go ahead,
 * asking the user if need be. Everything rests on one member list, which also shrinks by itself
 * when a terminal is destroyed.
 */
#include "InputBroadcast.h"

#include "KodoTerm.h"
#include "PlainMessageBox.h"

InputBroadcast::InputBroadcast(QWidget *dialogParent, QObject *parent)
    : QObject(parent)
    , m_dialogParent(dialogParent)
{
    m_confirmPaste = [this](int lines, int terminals) {
        return PlainMessageBox::show(
                       m_dialogParent, QMessageBox::Question, tr("Paste Into Terminals"),
                       tr("Paste %1 lines into %2 terminals?").arg(lines).arg(terminals),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                == QMessageBox::Yes;
    };
}

InputBroadcast::~InputBroadcast()
{
    // The guards capture this object, so they must be taken off terminals that live on after it.
    for (Member &member : m_members)
        leave(member);
}

void InputBroadcast::setTerminals(const QList<KodoTerm *> &terminals)
{
    // Everyone leaves first, even terminals that stay in the new set; joining again then gives
    // each exactly one set of connections.
    for (Member &member : m_members)
        leave(member);
    m_members.clear();
    // Null and repeated entries are skipped: a list of A, null and A gives one member, too few to
    // broadcast.
    for (KodoTerm *terminal : terminals)
        if (terminal && !contains(terminal))
            join(terminal);
    Q_EMIT terminalsChanged();
}

QList<KodoTerm *> InputBroadcast::terminals() const
{
    QList<KodoTerm *> result;
    for (const Member &member : m_members)
        if (member.terminal)
            result << member.terminal;
    return result;
}

bool InputBroadcast::contains(const KodoTerm *terminal) const
{
    return std::any_of(m_members.cbegin(), m_members.cend(),
                       [terminal](const Member &member) { return member.terminal == terminal; });
}

void InputBroadcast::setPasteConfirmation(std::function<bool(int lines, int terminals)> confirm)
{
    m_confirmPaste = std::move(confirm);
}

void InputBroadcast::join(KodoTerm *terminal)
{
    Member member {terminal, terminal, {}};
    member.connections << connect(
            terminal, &KodoTerm::keyTyped, this,
            [this, terminal](int key, Qt::KeyboardModifiers modifiers, const QString &text) {
                forwardKey(terminal, key, modifiers, text);
            });
    member.connections << connect(
            terminal, &KodoTerm::textPasted, this,
            [this, terminal](const QString &text) { forwardPaste(terminal, text); });
    // The QPointer is already null when destroyed is emitted, so the entry is found by its stored
    // address.
    member.connections << connect(terminal, &QObject::destroyed, this, [this](QObject *gone) {
        m_members.removeIf(
                [gone](const Member &m) { return m.identity == gone || m.terminal.isNull(); });
        Q_EMIT terminalsChanged();
    });
    terminal->setPasteGuard([this](const QString &text) { return allowPaste(text); });
    m_members << member;
}

void InputBroadcast::leave(Member &member)
{
    for (const QMetaObject::Connection &connection : std::as_const(member.connections))
        disconnect(connection);
    if (member.terminal)
        member.terminal->setPasteGuard({});
}

void InputBroadcast::forwardKey(KodoTerm *from, int key, Qt::KeyboardModifiers modifiers,
                                const QString &text)
{
    if (!isActive())
        return;
    // The sender is left out, since the key was typed there already.
    for (const Member &member : std::as_const(m_members))
        if (member.terminal && member.terminal != from)
            member.terminal->typeKey(key, modifiers, text);
}

void InputBroadcast::forwardPaste(KodoTerm *from, const QString &text)
{
    if (!isActive())
        return;
    for (const Member &member : std::as_const(m_members))
        if (member.terminal && member.terminal != from)
            member.terminal->pasteText(text);
}

bool InputBroadcast::allowPaste(const QString &text) const
{
    if (!isActive())
        return true;
    const QString trimmed = text.trimmed();
    // Line ends at the edges do not count: "ls\n" is one line and passes unasked, while "a\nb\n"
    // keeps one newline after trimming and makes two.
    const int lines = int(trimmed.count(QLatin1Char('\n'))) + 1;
    if (lines < 2)
        return true;
    // The number shown includes the terminal pasted into.
    return m_confirmPaste(lines, int(m_members.size()));
}
