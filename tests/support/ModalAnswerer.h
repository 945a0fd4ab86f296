#pragma once

#include "FileChooser.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <deque>
#include <functional>

// Answers modal dialogs, message boxes and popup menus that production code opens with its
// ordinary blocking calls. Each queued answer is used once, on the next modal widget or popup
// that appears, from inside that widget's own event loop.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(QWidget *)>;

    explicit ModalAnswerer(QObject *parent = nullptr);
    ~ModalAnswerer() override;

    void answer(Action action);
    // Remembers the box's title and text, then presses the button.
    void answerMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok);
    // Answers the program's next file question with path, through FileChooser in place of a
    // dialog; an empty path cancels it. File answers keep an order of their own.
    void answerFileDialog(const QString &path);
    // An invalid value cancels the input dialog; a string or an int fills it and confirms.
    void answerInputDialog(const QVariant &value);
    // Triggers the popup menu entry with this text, with or without its mnemonic (submenus as
    // "Theme/Light"); empty closes it.
    void answerMenu(const QString &entryPath);

    int pendingAnswers() const { return int(m_actions.size() + m_files.size()); }
    // Titles and texts of answered message boxes, in order.
    QStringList titles() const { return m_titles; }
    QStringList texts() const { return m_texts; }
    // The file questions answered, in order.
    QList<FileChooser::Question> fileQuestions() const { return m_fileQuestions; }
    // Entry texts of the menus answered, in order, one list per menu.
    QList<QStringList> menuEntries() const { return m_menuEntries; }

    // Waits until every queued answer was used; false on timeout.
    bool waitUntilAnswered(int timeoutMs = 5000);

private:
    void poll();
    void answerMenuNow(QWidget *widget, const QString &entryPath);

    QStringList answerFileQuestion(const FileChooser::Question &question);

    QTimer m_timer;
    std::deque<Action> m_actions;
    std::deque<QString> m_files;
    bool m_answersFiles = false;
    FileChooser::Answerer m_previousFileAnswerer;
    QList<QPointer<QWidget>> m_answered;
    QStringList m_titles;
    QStringList m_texts;
    QList<QStringList> m_menuEntries;
    QList<FileChooser::Question> m_fileQuestions;
};
