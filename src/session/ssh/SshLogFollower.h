#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

// Follows the log file one `ssh -E` run writes, in a directory only this user can read, and
// reports its whole lines in order. Each start() begins a fresh file.
class SshLogFollower : public QObject
{
    Q_OBJECT

public:
    explicit SshLogFollower(QObject *parent = nullptr);
    ~SshLogFollower() override;

    // Empty when no private directory could be made.
    QString path() const;
    void start();
    // Reports what is left, also a last line without its newline, and stops following.
    void finish();

Q_SIGNALS:
    void lineRead(QString line);

private:
    void readAvailable(bool toEnd);

    QTemporaryDir m_dir;
    QTimer m_poll;
    qint64 m_offset = 0;
    QByteArray m_partial;
};
