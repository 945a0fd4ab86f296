/*
 * Feeds queued answers to blocking dialogs and menus. A timer keeps firing inside the nested event
 * loop of a blocking call; on each tick poll() looks for an active popup or modal widget and hands
 * a new one to the front action. File questions take another way: FileChooser calls back without a
 * widget, and a separate queue of paths supplies the reply.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

// "&Show Events" as the user reads it, "Show Events"; "&&" stands for one ampersand.
QString withoutMnemonic(const QString &text)
{
    QString plain;
    // An ampersand is skipped and the character after it is taken as it is: "A&&B" gives "A&B",
    // "&Show" gives "Show", and a lone ampersand at the end is dropped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && ++i == text.size())
            break;
        plain += text.at(i);
    }
    return plain;
}

} // namespace

ModalAnswerer::ModalAnswerer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

ModalAnswerer::~ModalAnswerer()
{
    // The installed answerer captures this object, so it must be gone before the object is.
    if (m_answersFiles)
        FileChooser::setAnswerer(std::move(m_previousFileAnswerer));
}

void ModalAnswerer::answer(Action action)
{
    m_actions.push_back(std::move(action));
}

void ModalAnswerer::answerMessageBox(QMessageBox::StandardButton button)
{
    answer([this, button](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        // An unexpected widget is closed so that the blocked call returns; the answer is used up
        // all the same.
        if (!box) {
            qWarning("ModalAnswerer: expected a message box, got %s",
                     widget->metaObject()->className());
            widget->close();
            return;
        }
        m_titles << box->windowTitle();
        m_texts << box->text();
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

void ModalAnswerer::answerFileDialog(const QString &path)
{
    // Installed once: a second call would save our own answerer as the previous one.
    if (!m_answersFiles) {
        m_previousFileAnswerer
                = FileChooser::setAnswerer([this](const FileChooser::Question &question) {
                      return answerFileQuestion(question);
                  });
        m_answersFiles = true;
    }
    m_files.push_back(path);
}

QStringList ModalAnswerer::answerFileQuestion(const FileChooser::Question &question)
{
    if (m_files.empty()) {
        qWarning("ModalAnswerer: no answer for the file question \"%s\", cancelled",
                 qPrintable(question.caption));
        return {};
    }
    m_fileQuestions << question;
    const QString path = m_files.front();
    m_files.pop_front();
    return path.isEmpty() ? QStringList() : QStringList {path};
}

void ModalAnswerer::answerInputDialog(const QVariant &value)
{
    answer([value](QWidget *widget) {
        auto *dialog = qobject_cast<QInputDialog *>(widget);
        if (!dialog) {
            qWarning("ModalAnswerer: expected an input dialog, got %s",
                     widget->metaObject()->className());
            widget->close();
            return;
        }
        if (!value.isValid()) {
            dialog->reject();
            return;
        }
        // Just an int goes to the number field; a value of another type, such as a double, is
        // entered as text.
        if (value.typeId() == QMetaType::Int)
            dialog->setIntValue(value.toInt());
        else
            dialog->setTextValue(value.toString());
        dialog->accept();
    });
}

void ModalAnswerer::answerMenu(const QString &entryPath)
{
    answer([this, entryPath](QWidget *widget) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (!menu) {
            qWarning("ModalAnswerer: expected a menu, got %s", widget->metaObject()->className());
            widget->close();
            return;
        }
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        m_menuEntries << entries;

        // "Theme/Light" splits into "Theme" and "Light"; a plain "Light" leaves the rest empty.
        const QString first = entryPath.section(QLatin1Char('/'), 0, 0);
        const QString rest = entryPath.section(QLatin1Char('/'), 1);
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator()
                && (action->text() == first || withoutMnemonic(action->text()) == first))
                chosen = action;
        }
        if (!chosen) {
            menu->close();
            return;
        }
        // Go through the menu's own keyboard handling so that exec() returns the entry.
        menu->setActiveAction(chosen);
        if (chosen->menu()) {
            // The submenu is the next popup to appear, so its answer goes ahead of those already
            // queued.
            m_actions.push_front([this, rest](QWidget *sub) { answerMenuNow(sub, rest); });
            QTest::keyClick(menu, Qt::Key_Right);
        } else {
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
}

void ModalAnswerer::answerMenuNow(QWidget *widget, const QString &entryPath)
{
    // Borrows the action that answerMenu() appends: it is taken off the back at once and run on
    // this widget, leaving the other answers in place.
    answerMenu(entryPath);
    Action action = std::move(m_actions.back());
    m_actions.pop_back();
    action(widget);
}

bool ModalAnswerer::waitUntilAnswered(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_actions.empty() && m_files.empty(); }, timeoutMs);
}

void ModalAnswerer::poll()
{
    if (m_actions.empty())
        return;
    // A popup can be open above a modal dialog and then holds the input, so it is looked for
    // first.
    QWidget *widget = QApplication::activePopupWidget();
    if (!widget)
        widget = QApplication::activeModalWidget();
    if (!widget || !widget->isVisible())
        return;
    // A widget can stay visible for some ticks after its answer; without this list it would use up
    // the next one too. A QPointer turns null on deletion, so a new widget at a reused address
    // still counts as new.
    for (const QPointer<QWidget> &seen : std::as_const(m_answered)) {
        if (seen == widget)
            return;
    }
    m_answered << widget;
    // Taken off the queue before it runs, because the action may queue a submenu answer at the
    // front or let the timer call poll() again.
    Action action = std::move(m_actions.front());
    m_actions.pop_front();
    action(widget);
}
