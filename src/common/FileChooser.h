#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Asks the user for files to import from, export to or take a key from. Production code always
// gets the toolkit's file dialogs; tests answer through setAnswerer instead of driving a dialog.
class FileChooser
{
public:
    enum class Kind { OpenFile, OpenFiles, SaveFile, OpenFolder };

    struct Question
    {
        Kind kind;
        QWidget *parent;
        QString caption;
        // Where the dialog starts: a folder, or the file offered; empty for the dialog's choice.
        QString startPath;
        QString filter;
    };

    // Returns the chosen paths; none for a cancelled question.
    using Answerer = std::function<QStringList(const Question &)>;

    static QString openFile(QWidget *parent, const QString &caption, const QString &startPath,
                            const QString &filter);
    static QStringList openFiles(QWidget *parent, const QString &caption, const QString &startPath,
                                 const QString &filter);
    static QString saveFile(QWidget *parent, const QString &caption, const QString &startPath,
                            const QString &filter);
    static QString openFolder(QWidget *parent, const QString &caption, const QString &startPath);

    // An empty answerer brings the dialogs back; returns the one it replaces.
    static Answerer setAnswerer(Answerer answerer);
};
