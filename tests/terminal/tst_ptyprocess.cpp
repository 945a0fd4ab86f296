/*
 * Runs shell commands through PtyProcess and checks what its signals report: output, exit code,
 * exit status and how often the end is announced. Most tests attach a Collector before start, so
 * that no early output or finish is missed, then spin the event loop until the expected state or a
 * timeout. One test feeds PtyReader from a plain pipe instead, to control the timing of single
 * bytes. The tests rely on Unix tools such as sh, seq and stty.
 */
#include "PtyProcess.h"
#include "PtyReader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QFile>

#include <cerrno>
#include <csignal>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Real programs on a real pseudo terminal.
class TestPtyProcess : public QObject
{
    Q_OBJECT

private:
    struct Collector
    {
        explicit Collector(PtyProcess &process)
        {
            QObject::connect(&process, &PtyProcess::dataReceived,
                             [this](const QByteArray &bytes) { output += bytes; });
            QObject::connect(&process, &PtyProcess::finished, [this](int code, int status) {
                // Freezes the output as it stood when finished arrived. Bytes delivered later
                // would grow output but not this copy, which lets a test prove that the order was
                // right.
                outputAtFinish = output;
                finishes.append({code, status});
            });
        }
        QByteArray output;
        QByteArray outputAtFinish;
        QList<QPair<int, int>> finishes;
    };

    static bool becomesReadable(int fd, int milliseconds)
    {
        pollfd entry {fd, POLLIN, 0};
        // With one entry, poll returns 1 when the descriptor has an event, 0 on timeout and -1 on
        // error, so the last two both count as not readable.
        return ::poll(&entry, 1, milliseconds) == 1;
    }

    // Signal 0 delivers nothing and just checks that the target exists. The guard matters because
    // kill treats 0 and negative numbers as process groups. A zombie still counts as existing, so
    // a false result for a child also shows that it was reaped.
    static bool processExists(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

    // Starts "sleep" under the given pid by steering the kernel's next pid; -1 when another
    // process took it first or the kernel does not let us.
    static pid_t startProcessWithPid(pid_t wanted)
    {
        QFile lastPid(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
        if (!lastPid.open(QIODevice::WriteOnly))
            return -1;
        // The kernel hands out the number after the last one used: to get pid 4321, 4320 is
        // written here. Closing the file pushes the buffered write out before the fork.
        lastPid.write(QByteArray::number(wanted - 1));
        lastPid.close();
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sleep", "sleep", "30", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // A failed fork returns -1 as well, which callers read as "not obtained". A child with
        // some other pid is killed and reaped below, so that no stray sleep is left over.
        if (child == wanted || child < 0)
            return child;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }

private Q_SLOTS:
    void exitCodes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("success") << QStringLiteral("exit 0") << 0 << 0;
        QTest::newRow("failure") << QStringLiteral("exit 3") << 3 << 0;
        // $$ is the shell's own pid, so the shell ends itself. An exit status of 1 marks death by
        // signal, and the code is then the signal number; status 0 marks a normal exit.
        QTest::newRow("killed by a signal") << QStringLiteral("kill -TERM $$") << int(SIGTERM) << 1;
        // The child leaves while a background grandchild keeps the terminal open.
        QTest::newRow("grandchild holds the terminal")
                << QStringLiteral("sleep 30 & exit 5") << 5 << 0;
    }

    void exitCodes()
    {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(int, exitStatus);
        PtyProcess process;
        Collector collector(process);
        process.setProgram(QStringLiteral("sh"));
        process.setArguments({QStringLiteral("-c"), script});
        QVERIFY2(process.start(24, 80), qPrintable(process.errorString()));
        QVERIFY(process.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(collector.finishes.size(), 1, 10000);
        QCOMPARE(collector.finishes.first(), qMakePair(exitCode, exitStatus));
        QVERIFY(!process.isRunning());
        // Keeps the event loop running a little longer, so that a second finished signal would be
        // seen by the count below.
        QTest::qWait(200);
        QCOMPARE(collector.finishes.size(), 1);
    }

    void outputIsDrainedBeforeFinished()
    {
        PtyProcess process;
        Collector collector(process);
        process.setProgram(QStringLiteral("sh"));
        // The numbers alone make about 199 kB once each newline has become two bytes, so the shell
        // can exit with much output still on its way.
        process.setArguments(
                {QStringLiteral("-c"), QStringLiteral("seq 1 30000; echo LAST; exit 7")});
        QVERIFY(process.start(24, 80));
        QTRY_COMPARE_WITH_TIMEOUT(collector.finishes.size(), 1, 20000);
        QCOMPARE(collector.finishes.first().first, 7);
        // The terminal turns each newline into "\r\n". Checking the last lines and the first ones
        // in the snapshot shows that neither end of the stream was lost before finished.
        QVERIFY(collector.outputAtFinish.contains("\r\n29999\r\n30000\r\nLAST\r\n"));
        QVERIFY(collector.outputAtFinish.startsWith("1\r\n2\r\n"));
    }

    // The end of a burst must not wait for more output or for the program to end; the
    // burst's size decides whether its pieces were still being gathered when it stopped.
    void burstTailArrivesWhileTheProgramRuns_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << 1;
        QTest::newRow("short burst") << 300;
        QTest::newRow("long burst") << 30000;
    }

    void burstTailArrivesWhileTheProgramRuns()
    {
        QFETCH(int, lines);
        PtyProcess process;
        Collector collector(process);
        process.setProgram(QStringLiteral("sh"));
        // TAIL has no newline after it, and read then keeps the shell alive without further
        // output. Nothing after the burst can push its last bytes through.
        process.setArguments(
                {QStringLiteral("-c"), QStringLiteral("seq 1 %1; printf TAIL; read a").arg(lines)});
        QVERIFY(process.start(24, 80));
        QTRY_VERIFY_WITH_TIMEOUT(collector.output.endsWith("TAIL"), 20000);
        // No finish yet, so the tail arrived while the program was still running and not because
        // its end flushed it.
        QVERIFY(collector.finishes.isEmpty());
        QVERIFY(collector.output.contains(QByteArray::number(lines) + "\r\nTAIL"));
        process.kill();
        QTRY_COMPARE_WITH_TIMEOUT(collector.finishes.size(), 1, 5000);
    }

    // Pieces in quick succession are gathered before the GUI thread hears of them; when no
    // more come, the piece held back is announced all the same.
    void piecesOfAStreamAreAnnounced()
    {
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        {
            // The inner scope destroys the reader before the read end of the pipe is closed.
            PtyReader reader(pipeFds[0]);
            QVERIFY(reader.start());
            bool atEnd = false;
            // One byte per round, and the next is written after the previous one was announced and
            // taken. A byte held back for company would therefore time out in its own round, whose
            // index is printed.
            for (int i = 0; i < 20; ++i) {
                QCOMPARE(::write(pipeFds[1], "x", 1), ssize_t(1));
                QVERIFY2(becomesReadable(reader.readyFd(), 5000), qPrintable(QString::number(i)));
                reader.acknowledge();
                QCOMPARE(reader.take(1024, &atEnd), QByteArray("x"));
                QVERIFY(!atEnd);
            }
            ::close(pipeFds[1]);
            // Closing the write end must be announced like data. The take that follows returns no
            // bytes and sets atEnd, which stayed false in all earlier rounds.
            QVERIFY(becomesReadable(reader.readyFd(), 5000));
            QVERIFY(reader.take(1024, &atEnd).isEmpty());
            QVERIFY(atEnd);
        }
        ::close(pipeFds[0]);
    }

    void killEndsTheProgramOnce()
    {
        PtyProcess process;
        Collector collector(process);
        process.setProgram(QStringLiteral("sleep"));
        process.setArguments({QStringLiteral("30")});
        QVERIFY(process.start(24, 80));
        const qint64 pid = process.processId();
        QVERIFY(processExists(pid));
        process.kill();
        // A second request before the first has taken effect must not lead to a second finish.
        process.kill();
        QTRY_COMPARE_WITH_TIMEOUT(collector.finishes.size(), 1, 5000);
        QCOMPARE(collector.finishes.first().second, 1);
        // Holds once the process has been reaped, since a zombie would still be found.
        QVERIFY(!processExists(pid));
        // After the finish, kill must do nothing: the count stays at 1.
        process.kill();
        QTest::qWait(100);
        QCOMPARE(collector.finishes.size(), 1);
    }

    void programThatIgnoresHangupIsKilled()
    {
        PtyProcess process;
        Collector collector(process);
        process.setProgram(QStringLiteral("sh"));
        process.setArguments(
                {QStringLiteral("-c"),
                 QStringLiteral("trap '' HUP TERM; echo ready; while :; do sleep 1; done")});
        QVERIFY(process.start(24, 80));
        // "ready" is printed after trap, so waiting for it makes sure that the signals are already
        // ignored when kill is called. Without the wait, the shell could die of the first hangup
        // and the test would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(collector.output.contains("ready"), 5000);
        process.kill();
        QTRY_COMPARE_WITH_TIMEOUT(collector.finishes.size(), 1, 5000);
        // SIGKILL cannot be ignored, so this result shows that kill went on to it after gentler
        // means had no effect.
        QCOMPARE(collector.finishes.first(), qMakePair(int(SIGKILL), 1));
    }

    void programsThatCannotRun_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("not on the search path") << QStringLiteral("kestrune-no-such-program");
        QTest::newRow("missing path") << QStringLiteral("/nonexistent/bin/tool");
        QTest::newRow("not executable") << QStringLiteral("NOT_EXECUTABLE");
        QTest::newRow("empty") << QString();
    }

    void programsThatCannotRun()
    {
        QFETCH(QString, program);
        QTemporaryDir dir;
        // The marker in the table stands for a path that is known once the temporary directory
        // exists. The file is created without execute permission, and leaving the block closes it
        // before start.
        if (program == QLatin1String("NOT_EXECUTABLE")) {
            program = dir.filePath(QStringLiteral("script"));
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\necho hi\n");
        }
        PtyProcess process;
        Collector collector(process);
        process.setProgram(program);
        QVERIFY(!process.start(24, 80));
        QVERIFY(!process.errorString().isEmpty());
        QVERIFY(!process.isRunning());
        // The failure is reported by start itself. The wait gives a wrongly queued finished signal
        // time to show up.
        QTest::qWait(100);
        QVERIFY(collector.finishes.isEmpty());
    }

    void failedExecIsDetected()
    {
        // Found on the path but refused by the kernel: a directory of the same name would
        // not be found, so use a file whose format the kernel rejects.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These bytes have neither a "#!" line nor an executable header, so the exec call itself
        // fails, after the file was found and its permissions passed.
        file.write(QByteArray(64, '\x7f'));
        // Linux refuses to execute a file that is still open for writing, which would be a
        // different failure from the one wanted here.
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        PtyProcess process;
        Collector collector(process);
        process.setProgram(path);
        QVERIFY(!process.start(24, 80));
        QVERIFY2(process.errorString().contains(QStringLiteral("Cannot run")),
                 qPrintable(process.errorString()));
        QTest::qWait(100);
        QVERIFY(collector.finishes.isEmpty());
    }

    void environmentDirectoryAndSize()
    {
        QTemporaryDir dir;
        PtyProcess process;
        Collector collector(process);
        // Starts empty rather than from the system environment. PATH is set so that the tools are
        // found; TERM is not set here, yet the script must see it, so it has to come from
        // PtyProcess.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("KODO_MARK"), QStringLiteral("marked"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.setProgram(QStringLiteral("sh"));
        process.setArguments(
                {QStringLiteral("-c"),
                 QStringLiteral(
                         "echo \"$KODO_MARK $TERM $(pwd) $(stty size)\"; read x; stty size")});
        QVERIFY(process.start(33, 101));
        // stty prints rows before columns, in the same order as start takes them: start(33, 101)
        // gives "33 101".
        const QByteArray expected
                = "marked xterm-256color " + QFile::encodeName(dir.path()) + " 33 101";
        // The first size must be printed before resize is called, or the script could already
        // report the new one.
        QTRY_VERIFY_WITH_TIMEOUT(collector.output.contains(expected), 5000);
        process.resize(20, 70);
        // The terminal turns the carriage return into a newline, which completes "read x" and lets
        // the second stty run with the new size.
        QCOMPARE(process.write("\r"), qint64(1));
        QTRY_COMPARE_WITH_TIMEOUT(collector.finishes.size(), 1, 5000);
        QVERIFY2(collector.output.endsWith("20 70\r\n"), collector.output.constData());
    }

    // The shell is reaped while its output is still being delivered, so the process object
    // lives on; its pid may then belong to somebody else.
    void destroyingNeverSignalsAReapedPid()
    {
        if (::geteuid() != 0)
            QSKIP("steering pids needs root");
        // Held by pointer because the object has to be destroyed in the middle of the test, while
        // its output is still being delivered.
        auto process = std::make_unique<PtyProcess>();
        process->setProgram(QStringLiteral("sh"));
        process->setArguments({QStringLiteral("-c"),
                               QStringLiteral("head -c 4000000 /dev/zero | tr '\\0' x; exit 0")});
        QVERIFY(process->start(24, 80));
        // Kept aside because the pid is still needed after the process is gone.
        const auto shell = pid_t(process->processId());
        pid_t victim = -1;
        bool reaped = false;
        bool runningWhenReaped = false;
        // A slow receiver keeps output queued after the exit.
        connect(process.get(), &PtyProcess::dataReceived, this, [&] {
            // ESRCH means that the pid is free, so the shell was reaped and not merely ended. The
            // flag makes this step run once, in the first delivery that notices it.
            if (!reaped && ::kill(shell, 0) < 0 && errno == ESRCH) {
                reaped = true;
                runningWhenReaped = process->isRunning();
                for (int attempt = 0; attempt < 20 && victim < 0; ++attempt)
                    victim = startProcessWithPid(shell);
                // Destroying the object here would delete the sender inside its own signal. The
                // zero timer does it from the event loop, after this handler has returned.
                QTimer::singleShot(0, this, [&] { process.reset(); });
            }
            ::usleep(20000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!process, 20000);
        // Shows that the interesting state was reached: the shell was reaped, yet the object still
        // counted as running.
        QVERIFY(runningWhenReaped);
        if (victim < 0)
            QSKIP("could not start a process under the reaped pid");
        // Gives a signal wrongly sent by the destructor time to take effect before the victim is
        // examined.
        QTest::qWait(50);
        // With WNOHANG, waitpid returns 0 while the child is still running and its pid once it has
        // died.
        const bool alive = ::waitpid(victim, nullptr, WNOHANG) == 0;
        ::kill(victim, SIGKILL);
        ::waitpid(victim, nullptr, 0);
        QVERIFY2(alive, "the process that took the reaped pid was killed");
    }

    void inputReachesTheProgram()
    {
        PtyProcess process;
        Collector collector(process);
        process.setProgram(QStringLiteral("sh"));
        process.setArguments({QStringLiteral("-c"), QStringLiteral("read a; echo \"got:$a\"")});
        QVERIFY(process.start(24, 80));
        // Six bytes are accepted: five letters and the carriage return that ends the line for
        // read.
        QCOMPARE(process.write("hello\r"), qint64(6));
        QTRY_COMPARE_WITH_TIMEOUT(collector.finishes.size(), 1, 5000);
        // The terminal may echo "hello" by itself; the "got:" prefix joined to it can come from
        // the shell alone.
        QVERIFY(collector.output.contains("got:hello"));
        // Once the program has finished, a write is refused with -1 rather than counted as
        // accepted.
        QCOMPARE(process.write("late"), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TestPtyProcess)
#include "tst_ptyprocess.moc"
