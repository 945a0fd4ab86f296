// The in-memory search must pick exactly the rows that SQLite's query would: each case is
// asked of a real SQLite connection as well.
#include "LikePattern.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Each row is put to SQLite and to LikePattern with one expected answer, so neither can drift from
// the other unnoticed.
class TestLikePattern : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void matchesAsSqlite_data();
    void matchesAsSqlite();

private:
    // Removes the directory and the database in it on destruction, which comes after
    // cleanupTestCase has closed the file.
    QTemporaryDir m_dir;
};

void TestLikePattern::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No connection name is given, so this becomes the default connection that a plain QSqlQuery
    // uses later.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(m_dir.filePath(QStringLiteral("like.sqlite")));
    QVERIFY(db.open());
}

void TestLikePattern::cleanupTestCase()
{
    QSqlDatabase::database().close();
}

void TestLikePattern::matchesAsSqlite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("matches");

    const QString emoji = QString::fromUtf8("\xf0\x9f\x90\xa7");
    QTest::newRow("inside") << "web-prod-eu-7"
                            << "prod" << true;
    QTest::newRow("absent") << "web-prod-eu-7"
                            << "dev" << false;
    QTest::newRow("ASCII case") << "Web-PROD"
                                << "wEB-p" << true;
    // SQLite's built-in lower() and LIKE fold only ASCII letters, so the two cases of this letter
    // stay different. A Unicode-aware comparison in memory would find rows that the query does
    // not.
    QTest::newRow("non-ASCII case kept")
            << QString::fromUtf8("M\xc3\x9cNCHEN") << QString::fromUtf8("m\xc3\xbc") << false;
    QTest::newRow("non-ASCII same case")
            << QString::fromUtf8("m\xc3\xbcnchen") << QString::fromUtf8("\xc3\xbcn") << true;
    QTest::newRow("underscore is one character") << "web-prod"
                                                 << "web_prod" << true;
    QTest::newRow("underscore needs a character") << "web"
                                                  << "web_" << false;
    // The emoji is two QChars but one character to SQLite, so "_" must consume both.
    QTest::newRow("underscore takes a surrogate pair") << "a" + emoji + "b"
                                                       << "a_b" << true;
    QTest::newRow("percent spans") << "web-prod-eu"
                                   << "web%eu" << true;
    QTest::newRow("percent keeps order") << "eu-web"
                                         << "web%eu" << false;
    // Starting at index 0, "aa" fits but the third "a" is not "b". The search has to begin again
    // at index 1 to succeed.
    QTest::newRow("backtracking") << "aaab"
                                  << "aab" << true;
    // The first "b", at index 1, is followed by "c". The "%" must stretch on to the "b" at index
    // 4, where "bd" fits.
    QTest::newRow("backtracking after percent") << "abcabd"
                                                << "a%bd" << true;
    QTest::newRow("longer than text") << "ab"
                                      << "abc" << false;
    QTest::newRow("empty text") << ""
                                << "a" << false;
    QTest::newRow("only wildcards") << ""
                                    << "%" << true;
    // One character is still required, however many percent signs surround it.
    QTest::newRow("only underscore on empty") << ""
                                              << "_" << false;
    QTest::newRow("brackets literal") << "[db]"
                                      << "[d" << true;
}

void TestLikePattern::matchesAsSqlite()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(bool, matches);

    QSqlQuery query;
    QVERIFY(query.prepare(QStringLiteral("SELECT lower(?) LIKE lower(?)")));
    query.addBindValue(text);
    // The added percent signs let the search match anywhere in the text. Wildcards typed by the
    // user are not escaped and keep their meaning.
    query.addBindValue(QLatin1Char('%') + search + QLatin1Char('%'));
    QVERIFY(query.exec() && query.next());
    // SQLite is asked first, so a wrong expectation in the table fails here and is not blamed on
    // LikePattern.
    QCOMPARE(query.value(0).toBool(), matches);
    QCOMPARE(LikePattern(search).matches(text), matches);
}

QTEST_GUILESS_MAIN(TestLikePattern)
#include "tst_likepattern.moc"
