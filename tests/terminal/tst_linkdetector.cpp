/*
 * Drives LinkDetector from two tables of sample strings. One table checks which stretches of a
 * text are found as links, with exact start offsets; the other checks which complete URLs may be
 * opened. The first test also passes each found URL to isOpenable, so the finder and the opening
 * rule cannot drift apart. No event loop or window is involved: each row is a plain call and a
 * comparison.
 */
#include "LinkDetector.h"

#include <QTest>

class TestLinkDetector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsLinksInText_data()
    {
        QTest::addColumn<QString>("text");
        // Each link as "start:text".
        QTest::addColumn<QStringList>("links");
        // The number is a zero-based offset into the text: "see " takes 0 to 3, so the link starts
        // at 4. Query and fragment belong to the link and the space ends it.
        QTest::newRow("plain") << QStringLiteral("see https://example.org/a?b=1#c now")
                               << QStringList {"4:https://example.org/a?b=1#c"};
        QTest::newRow("http and mailto")
                << QStringLiteral("http://h.example:8080/x mailto:ann@example.org")
                << QStringList {"0:http://h.example:8080/x", "24:mailto:ann@example.org"};
        // The full stop at 29 and the closing bracket are left out, though both touch a link. The
        // second link starts at 37, just after its opening bracket at 36.
        QTest::newRow("sentence punctuation stays out")
                << QStringLiteral("Read https://example.org/docs. Then (https://example.org/b), ok")
                << QStringList {"5:https://example.org/docs", "37:https://example.org/b"};
        // Counterpart of the row above: here the opening bracket lies inside the link, so the
        // closing one is kept.
        QTest::newRow("brackets of the link itself stay in")
                << QStringLiteral("https://en.example.org/wiki/Foo_(bar)")
                << QStringList {"0:https://en.example.org/wiki/Foo_(bar)"};
        QTest::newRow("quoted") << QStringLiteral("url=\"https://example.org/q\"")
                                << QStringList {"5:https://example.org/q"};
        QTest::newRow("upper-case scheme")
                << QStringLiteral("HTTPS://EXAMPLE.ORG/") << QStringList {"0:HTTPS://EXAMPLE.ORG/"};
        QTest::newRow("file links are not offered")
                << QStringLiteral("file:///etc/passwd") << QStringList {};
        QTest::newRow("other schemes are not offered")
                << QStringLiteral("javascript:alert(1) ftp://example.org/ ssh://host")
                << QStringList {};
        QTest::newRow("scheme without host")
                << QStringLiteral("https:// and http:///x") << QStringList {};
        // The text holds a valid link from offset 1, but a letter stands directly before it, so
        // nothing may be reported.
        QTest::newRow("part of a word") << QStringLiteral("xhttps://example.org") << QStringList {};
        QTest::newRow("empty mailto") << QStringLiteral("mailto: nobody") << QStringList {};
    }

    void findsLinksInText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QStringList found;
        for (const LinkDetector::Link &link : LinkDetector::find(text)) {
            // Cutting the link out of the text by start and length tests both numbers: a wrong
            // length changes the text after the colon even when the start is right.
            found << QStringLiteral("%1:%2").arg(link.start).arg(text.mid(link.start, link.length));
            QVERIFY(LinkDetector::isOpenable(link.url));
        }
        // Comparing whole lists also fails on extra links, missing links or a different order, and
        // covers the rows that expect none.
        QCOMPARE(found, links);
    }

    void onlyWebAndMailLinksOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("http") << QStringLiteral("http://example.org") << true;
        QTest::newRow("https") << QStringLiteral("https://example.org/x") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:a@example.org") << true;
        QTest::newRow("upper case") << QStringLiteral("HTTP://example.org") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("ssh") << QStringLiteral("ssh://host") << false;
        QTest::newRow("custom handler") << QStringLiteral("vscode://open?x") << false;
        QTest::newRow("relative") << QStringLiteral("/etc/passwd") << false;
        // A null string gives an empty QUrl with no scheme, which must be refused like the
        // relative path.
        QTest::newRow("empty") << QString() << false;
    }

    void onlyWebAndMailLinksOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(LinkDetector::isOpenable(QUrl(url)), openable);
    }
};

QTEST_GUILESS_MAIN(TestLinkDetector)
#include "tst_linkdetector.moc"
