/*
 * Puts each question either to an installed answerer or to the matching QFileDialog function. The
 * answerer is one value for the whole process, looked up on every call, so a replacement counts
 * from the next question on.
 */
#include "FileChooser.h"

#include <QFileDialog>

#include <utility>

namespace {

FileChooser::Answerer &answerer()
{
    // Built on first use and empty at first, which means real dialogs.
    static FileChooser::Answerer instance;
    return instance;
}

} // namespace

QString FileChooser::openFile(QWidget *parent, const QString &caption, const QString &startPath,
                              const QString &filter)
{
    // value(0) turns an empty answer into an empty string, just what a cancelled dialog returns.
    if (answerer())
        return answerer()({Kind::OpenFile, parent, caption, startPath, filter}).value(0);
    return QFileDialog::getOpenFileName(parent, caption, startPath, filter);
}

QStringList FileChooser::openFiles(QWidget *parent, const QString &caption,
                                   const QString &startPath, const QString &filter)
{
    if (answerer())
        return answerer()({Kind::OpenFiles, parent, caption, startPath, filter});
    return QFileDialog::getOpenFileNames(parent, caption, startPath, filter);
}

QString FileChooser::saveFile(QWidget *parent, const QString &caption, const QString &startPath,
                              const QString &filter)
{
    if (answerer())
        return answerer()({Kind::SaveFile, parent, caption, startPath, filter}).value(0);
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter);
}

QString FileChooser::openFolder(QWidget *parent, const QString &caption, const QString &startPath)
{
    if (answerer())
        return answerer()({Kind::OpenFolder, parent, caption, startPath, {}}).value(0);
    return QFileDialog::getExistingDirectory(parent, caption, startPath);
}

FileChooser::Answerer FileChooser::setAnswerer(Answerer replacement)
{
    // Handing back the old answerer lets a caller restore it afterwards.
    return std::exchange(answerer(), std::move(replacement));
}
