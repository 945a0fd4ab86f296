/*
 * Checks three steps of picking a keyboard layout id, each from a table of rows and without a
 * server or display. The first maps an XKB layout and variant to an id, the second splits the raw
 * rules-names property into layout and variant, and the third weighs the user's override against
 * the local layout. The third step also fixes the exact wording that describes the choice, so a
 * change of text there breaks rows here.
 */
#include "RdpKeyboardLayout.h"

#include <QTest>

// Which Windows keyboard layout a connection announces for the local XKB layout and for the
// user's override.
class TestRdpKeyboardLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idPerXkbLayout_data();
    void idPerXkbLayout();
    void rulesNamesProperty_data();
    void rulesNamesProperty();
    void choice_data();
    void choice();
};

void TestRdpKeyboardLayout::idPerXkbLayout_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<uint>("id");
    QTest::newRow("de") << "de"
                        << "" << 0x407u;
    QTest::newRow("fr") << "fr"
                        << "" << 0x40Cu;
    QTest::newRow("gb") << "gb"
                        << "" << 0x809u;
    QTest::newRow("us") << "us"
                        << "" << 0x409u;
    QTest::newRow("ch") << "ch"
                        << "" << 0x807u;
    QTest::newRow("ch(fr)") << "ch"
                            << "fr" << 0x100Cu;
    QTest::newRow("us(intl)") << "us"
                              << "intl" << 0x20409u;
    // A variant without an id of its own falls back to its layout: de with nodeadkeys gives 0x407,
    // the same as plain de. Compare ch with fr, where the variant changes the id from 0x807 to
    // 0x100C.
    QTest::newRow("de, unknown variant") << "de"
                                         << "nodeadkeys" << 0x407u;
    QTest::newRow("upper case") << "DE"
                                << "" << 0x407u;
    // 0 stands for no id, both for an unmatched layout and for an empty one. It is not an error,
    // and choose() puts 0x409 in its place.
    QTest::newRow("no Windows counterpart") << "epo"
                                            << "" << 0u;
    QTest::newRow("empty") << ""
                           << "" << 0u;
}

void TestRdpKeyboardLayout::idPerXkbLayout()
{
    QFETCH(QString, layout);
    QFETCH(QString, variant);
    QFETCH(uint, id);
    QCOMPARE(RdpKeyboardLayout::idForXkbLayout(layout, variant), id);
}

void TestRdpKeyboardLayout::rulesNamesProperty_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("variant");
    // The lengths are spelled out because the fields are separated by NUL bytes; without a length,
    // QByteArray would stop after "evdev". The layout is the third field and the variant the
    // fourth, which is empty here.
    QTest::newRow("one layout") << QByteArray("evdev\0pc105\0de\0\0\0", 18) << "de"
                                << "";
    // Layouts and variants are parallel comma lists, and the first entry of each counts: "fr,us"
    // with "bepo," gives fr and bepo.
    QTest::newRow("first of several")
            << QByteArray("evdev\0pc105\0fr,us\0bepo,\0grp:alt_shift_toggle\0", 44) << "fr"
            << "bepo";
    // Data that ends after the second field must yield empty strings rather than a read past the
    // end: 5 + 1 + 5 = 11 bytes.
    QTest::newRow("layouts missing") << QByteArray("evdev\0pc105", 11) << ""
                                     << "";
    QTest::newRow("empty") << QByteArray() << ""
                           << "";
}

void TestRdpKeyboardLayout::rulesNamesProperty()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, layout);
    QFETCH(QString, variant);
    const RdpKeyboardLayout::XkbLayout parsed = RdpKeyboardLayout::fromRulesNames(property);
    QCOMPARE(parsed.layout, layout);
    QCOMPARE(parsed.variant, variant);
}

void TestRdpKeyboardLayout::choice_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("localLayout");
    QTest::addColumn<uint>("id");
    QTest::addColumn<QString>("described");
    QTest::newRow("local") << ""
                           << "de" << 0x407u << "German (0x00000407) from the local keyboard (de)";
    QTest::newRow("override by name")
            << "fr"
            << "de" << 0x40Cu << "French (0x0000040c) from the preference";
    // An override may be a hexadecimal id as well as a name. The description pads it to eight
    // digits, so 0x809 reads 0x00000809.
    QTest::newRow("override by id")
            << "0x809"
            << "de" << 0x809u << "United Kingdom (0x00000809) from the preference";
    QTest::newRow("override with variant")
            << "ch(fr)"
            << "de" << 0x100Cu << "Swiss French (0x0000100c) from the preference";
    // An override that cannot be resolved is passed over without a word in the description, which
    // names the local keyboard as the source.
    QTest::newRow("unknown override falls back to local")
            << "klingon"
            << "gb" << 0x809u << "United Kingdom (0x00000809) from the local keyboard (gb)";
    QTest::newRow("unknown id falls back to local")
            << "0x12345678"
            << "fr" << 0x40Cu << "French (0x0000040c) from the local keyboard (fr)";
    // With neither source usable the id is 0x409, and the text says "assumed". The next row gets
    // the same id but names the layout that had no match, so the two causes can be told apart.
    QTest::newRow("nothing known")
            << ""
            << "" << 0x409u
            << "United States - English (0x00000409) assumed, the local keyboard layout is "
               "unknown";
    QTest::newRow("local without Windows id") << ""
                                              << "epo" << 0x409u
                                              << "United States - English (0x00000409) assumed, "
                                                 "the local keyboard layout epo has no Windows id";
}

void TestRdpKeyboardLayout::choice()
{
    QFETCH(QString, override);
    QFETCH(QString, localLayout);
    QFETCH(uint, id);
    QFETCH(QString, described);
    // The local variant is left empty in each row, so a variant can come in through the override
    // alone, as in "ch(fr)".
    const RdpKeyboardLayout::Choice chosen
            = RdpKeyboardLayout::choose(override, {localLayout, QString()});
    QCOMPARE(chosen.id, id);
    QCOMPARE(RdpKeyboardLayout::describe(chosen), described);
}

QTEST_MAIN(TestRdpKeyboardLayout)
#include "tst_rdpkeyboardlayout.moc"
