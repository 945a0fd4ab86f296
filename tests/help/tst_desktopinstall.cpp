#include "AppIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString appId = QStringLiteral("io.github.tessaline.Kestrune");

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

} // namespace

// Installs the build into a temporary prefix, as a packager would, and checks what lands there.
class TestDesktopInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void desktopEntryIsValid();
    void metainfoIsValid();
    void installedIconIsTheDrawnIcon_data();
    void installedIconIsTheDrawnIcon();
    void desktopEntryLaunchesKestrune();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    QString desktopEntryPath() const
    {
        return installed(QStringLiteral("share/applications/%1.desktop").arg(appId));
    }

    QTemporaryDir m_prefix;
};

void TestDesktopInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const Run install = run(QStringLiteral(KESTRUNE_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(KESTRUNE_BUILD_DIR),
                             QStringLiteral("--prefix"), m_prefix.path()},
                            120000);
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(install.output));
}

void TestDesktopInstall::desktopEntryIsValid()
{
    const QString path = desktopEntryPath();
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    const Run validate = run(QStringLiteral("desktop-file-validate"), {path});
    QVERIFY2(validate.finished && validate.exitCode == 0, qPrintable(validate.output));
    QVERIFY2(validate.output.trimmed().isEmpty(), qPrintable(validate.output));

    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Kestrune"));
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("kestrune"));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), appId);
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/kestrune"))).isExecutable());
}

void TestDesktopInstall::metainfoIsValid()
{
    const QString path = installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(appId));
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    const Run validate = run(QStringLiteral("appstreamcli"),
                             {QStringLiteral("validate"), QStringLiteral("--no-net"), path});
    QVERIFY2(validate.finished && validate.exitCode == 0, qPrintable(validate.output));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    QVERIFY(xml.contains(QStringLiteral("<id>%1</id>").arg(appId)));
    QVERIFY(xml.contains(
            QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(appId)));
    QVERIFY(xml.contains(QStringLiteral("<project_license>MIT</project_license>")));
    QVERIFY(xml.contains(
            QStringLiteral("<release version=\"%1\"").arg(QStringLiteral(KESTRUNE_VERSION))));
}

void TestDesktopInstall::installedIconIsTheDrawnIcon_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestDesktopInstall::installedIconIsTheDrawnIcon()
{
    QFETCH(int, size);
    const QString path = installed(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId));
    QImage icon;
    QVERIFY2(icon.load(path, "PNG"), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
    QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32),
             makeAppIconPixmap(size).toImage().convertToFormat(QImage::Format_ARGB32));
}

void TestDesktopInstall::desktopEntryLaunchesKestrune()
{
    QSettings entry(desktopEntryPath(), QSettings::IniFormat);
    const QStringList command
            = QProcess::splitCommand(entry.value(QStringLiteral("Desktop Entry/Exec")).toString());
    QVERIFY(!command.isEmpty());
    // The launcher finds the program on the search path, as a desktop would after installing.
    const QString program
            = QStandardPaths::findExecutable(command.first(), {installed(QStringLiteral("bin"))});
    QCOMPARE(program, installed(QStringLiteral("bin/kestrune")));

    QProcess kestrune;
    kestrune.setProcessChannelMode(QProcess::MergedChannels);
    kestrune.start(program, command.mid(1));
    QVERIFY2(kestrune.waitForStarted(10000), qPrintable(kestrune.errorString()));
    // A program that cannot start (missing library, crash in start-up) ends within this time.
    const bool ended = kestrune.waitForFinished(1500);
    const QString output = QString::fromLocal8Bit(kestrune.readAll());
    if (!ended) {
        kestrune.terminate();
        if (!kestrune.waitForFinished(5000)) {
            kestrune.kill();
            kestrune.waitForFinished(5000);
        }
    }
    QVERIFY2(!ended, qPrintable(output));
}

QTEST_MAIN(TestDesktopInstall)
#include "tst_desktopinstall.moc"
