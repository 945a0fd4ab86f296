/*
 * Builds small trees of session panes, sends them through JSON and back, and checks which text
 * fromJson() turns down. The helpers make the trees: a leaf carries a profile id, a split an
 * orientation, children and perhaps sizes. The last test checks how addTab() trims a tree before
 * the layout keeps it.
 */
#include "SessionLayout.h"

#include <QTest>

namespace {

SessionLayoutNode leaf(qint64 id)
{
    SessionLayoutNode node;
    node.profileId = id;
    return node;
}

SessionLayoutNode split(Qt::Orientation orientation, QList<SessionLayoutNode> children,
                        QList<int> sizes = {})
{
    SessionLayoutNode node;
    node.orientation = orientation;
    node.children = std::move(children);
    node.sizes = std::move(sizes);
    return node;
}

// Two SSH sessions above each other beside a column of two more: the 2x2 a user builds.
SessionLayoutNode grid()
{
    return split(Qt::Horizontal,
                 {split(Qt::Vertical, {leaf(1), leaf(2)}, {300, 500}),
                  split(Qt::Vertical, {leaf(3), leaf(4)}, {400, 400})},
                 {640, 440});
}

// Each round wraps the text so far as the second child of a new split, so nested(2) holds two
// splits and three profiles. nested(40) holds only 41 profiles, far fewer than the 300 of the row
// about too many sessions.
QByteArray nested(int depth)
{
    QByteArray json = R"({"profile":1})";
    for (int i = 0; i < depth; ++i)
        json = R"({"split":"vertical","children":[{"profile":2},)" + json + "]}";
    return R"({"tabs":[)" + json + "]}";
}

} // namespace

class TestSessionLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsBackWhatItWrites_data();
    void readsBackWhatItWrites();
    void refusesWhatItNeverWrites_data();
    void refusesWhatItNeverWrites();
    void leavesOutUnstoredSessions();
};

void TestSessionLayout::readsBackWhatItWrites_data()
{
    QTest::addColumn<SessionLayout>("layout");
    QTest::addRow("nothing open") << SessionLayout();
    QTest::addRow("tabs") << SessionLayout {{leaf(7), leaf(3), leaf(7)}, 1};
    QTest::addRow("2x2 among tabs") << SessionLayout {{leaf(5), grid(), leaf(9)}, 2};
    QTest::addRow("split without sizes")
            << SessionLayout {{split(Qt::Vertical, {leaf(1), leaf(2), leaf(3)})}, 0};
}

void TestSessionLayout::readsBackWhatItWrites()
{
    QFETCH(SessionLayout, layout);
    const std::optional<SessionLayout> read = SessionLayout::fromJson(layout.toJson());
    // An empty optional has to end the test here, since the next line dereferences it.
    QVERIFY(read);
    QCOMPARE(*read, layout);
}

void TestSessionLayout::refusesWhatItNeverWrites_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addRow("no JSON") << QByteArray("tabs: 1");
    QTest::addRow("an array") << QByteArray(R"([{"profile":1}])");
    QTest::addRow("negative id") << QByteArray(R"({"tabs":[{"profile":-4}]})");
    QTest::addRow("id as text") << QByteArray(R"({"tabs":[{"profile":"4"}]})");
    QTest::addRow("unknown split") << QByteArray(
            R"({"tabs":[{"split":"diagonal","children":[{"profile":1},{"profile":2}]}]})");
    QTest::addRow("split of one") << QByteArray(
            R"({"tabs":[{"split":"vertical","children":[{"profile":1}]}]})");
    QTest::addRow("deeper than any window") << nested(40);
    QByteArray many = R"({"tabs":[)";
    for (int i = 0; i < 300; ++i)
        many += R"({"profile":1},)";
    // Without its last comma the list is well-formed JSON, so the text cannot be refused for its
    // syntax.
    many.chop(1);
    QTest::addRow("more sessions than a window holds") << many + "]}";
}

void TestSessionLayout::refusesWhatItNeverWrites()
{
    QFETCH(QByteArray, json);
    QVERIFY(!SessionLayout::fromJson(json));
}

void TestSessionLayout::leavesOutUnstoredSessions()
{
    SessionLayout layout;
    layout.addTab(leaf(-1));
    // A split left with one child is no split: profile 4 becomes the tab itself, and the sizes go.
    layout.addTab(split(Qt::Horizontal, {leaf(-1), leaf(4)}, {100, 200}));
    // The inner split shrinks to profile 1, which takes over its place and its 10. The outer split
    // loses its last pane along with the 30, which leaves {10, 20}.
    layout.addTab(split(Qt::Horizontal,
                        {split(Qt::Vertical, {leaf(1), leaf(-1)}, {1, 2}), leaf(2), leaf(-1)},
                        {10, 20, 30}));
    // Adding tabs makes none of them current, hence the -1.
    const SessionLayout expected {{leaf(4), split(Qt::Horizontal, {leaf(1), leaf(2)}, {10, 20})},
                                  -1};
    QCOMPARE(layout, expected);
    // Sizes odd in number cannot be matched to what is left; the panes then share alike.
    SessionLayout odd;
    odd.addTab(split(Qt::Vertical, {leaf(1), leaf(2), leaf(-1)}, {5}));
    QCOMPARE(odd.tabs.value(0).sizes, QList<int>());
}

QTEST_GUILESS_MAIN(TestSessionLayout)
#include "tst_sessionlayout.moc"
