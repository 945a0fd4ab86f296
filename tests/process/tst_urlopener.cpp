#include "DesktopLinkHandler.h"
#include "ModalAnswerer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// A link nothing could open is said, with xdg-open's reason, instead of a click that does
// nothing; a link that opens says nothing.
class TestUrlOpener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void failureIsSaid_data();
    void failureIsSaid();

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

void TestUrlOpener::initTestCase()
{
    m_path = qgetenv("PATH");
}

void TestUrlOpener::cleanupTestCase()
{
    qputenv("PATH", m_path);
}

void TestUrlOpener::failureIsSaid_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("message");
    QTest::newRow("opened") << QByteArray("exit 0") << QString();
    QTest::newRow("no browser") << QByteArray("exit 3")
                                << "Nothing could open https://example.org/x: no program to "
                                   "open it was found.";
    QTest::newRow("browser failed") << QByteArray("exit 4")
                                    << "Nothing could open https://example.org/x: the program "
                                       "meant to open it failed.";
    QTest::newRow("no xdg-open") << QByteArray()
                                 << "Nothing could open https://example.org/x: xdg-open, which "
                                    "opens links, is not installed.";
}

void TestUrlOpener::failureIsSaid()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, message);
    // The row's tag names the directory, so the row without a script cannot find one left by an
    // earlier row.
    const QString bin = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(bin));
    if (!script.isEmpty()) {
        QFile opener(bin + QStringLiteral("/xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\n" + script + "\n");
        opener.close();
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // PATH is replaced, not extended, so a real xdg-open on the machine is not found.
    qputenv("PATH", QFile::encodeName(bin));

    DesktopLinkHandler links;
    ModalAnswerer answerer;
    if (!message.isEmpty())
        answerer.answerMessageBox();
    // The call returns true in the failing rows too; the failure shows in the box.
    QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("https://example.org/x"))));
    if (message.isEmpty()) {
        // Nothing to wait for but the absence of a box; the opener's child ends at once.
        QSignalSpy failed(links.opener(), &UrlOpener::openFailed);
        // A silent success takes the full second, since only the signal ends the wait early.
        QVERIFY(!failed.wait(1000));
        return;
    }
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Open Link")});
    QCOMPARE(answerer.texts(), QStringList {message});
}

QTEST_MAIN(TestUrlOpener)
#include "tst_urlopener.moc"
