// InsertSorted: the cases of its rule, and the halving search against the
// plain scan it replaces, on random names, on a bare list and on the real
// font list.

#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fontlist.h"
#include "catalogue/insertsorted.h"
#include "catalogue/itemtext.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace glyphora;

namespace {

// The least a list must offer; counts its reads so the search can be watched.
struct BareList {
    QStringList items;
    mutable int reads = 0;
    int ListCount() const { return int(items.size()); }
    std::optional<QString> List(int i) const
    {
        ++reads;
        if (i < 0 || i >= items.size())
            return std::nullopt;
        return items[i];
    }
    void AddItem(const QString &t) { items.append(t); }
    void InsertItem(int i, const QString &t) { items.insert(i, t); }
};

// The rule as written down, independent of the product's helpers: blanks off
// both ends, upper case, then 16-bit code units one after another, a prefix
// first; the new text goes before the first item whose key is not smaller.
QString referenceKey(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return text.mid(b, e - b).toUpper();
}

bool keyLessOrEqual(const QString &a, const QString &b)
{
    const auto *pa = reinterpret_cast<const char16_t *>(a.utf16());
    const auto *pb = reinterpret_cast<const char16_t *>(b.utf16());
    return !std::lexicographical_compare(pb, pb + b.size(), pa, pa + a.size());
}

int referenceInsert(QStringList &items, const QString &text)
{
    const QString key = referenceKey(text);
    for (int i = 0; i < items.size(); ++i) {
        if (keyLessOrEqual(key, referenceKey(items[i]))) {
            items.insert(i, text);
            return i;
        }
    }
    items.append(text);
    return int(items.size()) - 1;
}

QStringList texts(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << MakeItemText(n);
    return out;
}

// Names that collide in every way the key allows: case variants, blanks at
// either end, prefixes, digits, umlauts and ß (whose upper case is longer),
// Greek, CJK, fullwidth Latin above the surrogates, and letters outside the
// basic plane (surrogate pairs, Deseret has case).
QString randomName(QRandomGenerator &rng)
{
    static const QStringList stems = {
        QStringLiteral("Arial"), QStringLiteral("arial"), QStringLiteral("ARIAL"),
        QStringLiteral("Arial Black"), QStringLiteral("Ar"), QStringLiteral("A"),
        QStringLiteral("3D"), QStringLiteral("9"), QStringLiteral("Zapf"),
        QStringLiteral("Straße"), QStringLiteral("STRASSE"), QStringLiteral("Ärger"),
        QStringLiteral("ärger"), QStringLiteral("Ωμέγα"), QStringLiteral("ωμέγα"),
        QStringLiteral("明朝"), QStringLiteral("Ａｒｉａｌ"), QStringLiteral("𐐨𐐩"),
        QStringLiteral("𐐀𐐁"), QStringLiteral("_x"), QStringLiteral("~"),
    };
    QString name;
    const int parts = 1 + int(rng.bounded(3));
    for (int i = 0; i < parts; ++i) {
        if (i)
            name += rng.bounded(4) ? QStringLiteral(" ") : QString();
        name += stems[rng.bounded(int(stems.size()))];
    }
    name.prepend(QString(int(rng.bounded(3)) == 0 ? int(rng.bounded(3)) : 0, u' '));
    name.append(QString(int(rng.bounded(3)) == 0 ? int(rng.bounded(3)) : 0, u' '));
    return name;
}

// Now and then a text of another shape than a catalogue item's: the list keeps
// those whole, and its sampled items in two parts, and both must sort alike.
QString randomText(QRandomGenerator &rng)
{
    switch (rng.bounded(12)) {
    case 0:
        return MakeItemText(QString(int(rng.bounded(3)), u' '));
    case 1:
        return randomName(rng);
    case 2:
        return randomName(rng) + LineBreak + randomName(rng);
    case 3:
        return MakeItemText(randomName(rng)) + QStringLiteral(" ");
    default:
        return MakeItemText(randomName(rng));
    }
}

// GLYPHORA_SEED repeats a run that failed.
quint32 testSeed()
{
    bool ok = false;
    const quint32 fixed = qEnvironmentVariable("GLYPHORA_SEED").toUInt(&ok);
    return ok ? fixed : QRandomGenerator::global()->generate();
}

} // namespace

class TestInsertSorted : public QObject
{
    Q_OBJECT
private slots:
    void cases_data();
    void cases();
    void unreadableItemsStillPlaceTheText();
    void searchReadsLogarithmicallyMany();
    void matchesLinearRuleOnBareList();
    void matchesLinearRuleOnFontList();
    void keyIsQtsUpperCase();
};

void TestInsertSorted::cases_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("empty list") << QStringList{} << "Arial" << 0 << QStringList{"Arial"};
    QTest::newRow("greater than all: append") << QStringList{"Arial", "Courier"} << "Verdana" << 2
                                              << QStringList{"Arial", "Courier", "Verdana"};
    QTest::newRow("smaller than all") << QStringList{"Courier", "Verdana"} << "Arial" << 0
                                      << QStringList{"Arial", "Courier", "Verdana"};
    QTest::newRow("in between") << QStringList{"Arial", "Verdana"} << "Courier" << 1
                                << QStringList{"Arial", "Courier", "Verdana"};
    QTest::newRow("equal key goes before") << QStringList{"Arial", "Courier"} << "Courier" << 1
                                           << QStringList{"Arial", "Courier", "Courier"};
    QTest::newRow("arial and Arial share a key") << QStringList{"Arial", "Courier"} << "arial" << 0
                                                 << QStringList{"arial", "Arial", "Courier"};
    QTest::newRow("equal after trim and upper") << QStringList{"Arial"} << "  ARIAL" << 0
                                                << QStringList{"  ARIAL", "Arial"};
    QTest::newRow("Arial Black after Arial") << QStringList{"Arial"} << "Arial Black" << 1
                                             << QStringList{"Arial", "Arial Black"};
    QTest::newRow("Arial before Arial Black") << QStringList{"Arial Black"} << "Arial" << 0
                                              << QStringList{"Arial", "Arial Black"};
    QTest::newRow("digit before letters") << QStringList{"Arial", "Courier"} << "3D Font" << 0
                                          << QStringList{"3D Font", "Arial", "Courier"};
    QTest::newRow("leading spaces keep order and stay") << QStringList{"Arial", "Courier"}
                                                        << "   Bodoni" << 1
                                                        << QStringList{"Arial", "   Bodoni", "Courier"};
    QTest::newRow("trailing blank sorts after the bare name") << QStringList{"Arial"} << "Arial " << 1
                                                              << QStringList{"Arial", "Arial "};
    QTest::newRow("umlaut after Z (by code)") << QStringList{"Zapf"} << "Ärger" << 1
                                              << QStringList{"Zapf", "Ärger"};
}

void TestInsertSorted::cases()
{
    QFETCH(QStringList, before);
    QFETCH(QString, name);
    QFETCH(int, position);
    QFETCH(QStringList, after);

    BareList bare{texts(before)};
    int p = 12345;
    InsertSorted(bare, MakeItemText(name), p);
    QCOMPARE(p, position);
    QCOMPARE(bare.items, texts(after));

    FontLayer fontLayer;

    FontList list(fontLayer);
    for (const QString &t : texts(before))
        list.AddItem(t);
    p = 12345;
    InsertSorted(list, MakeItemText(name), p);
    QCOMPARE(p, position);
    QStringList got;
    for (int i = 0; i < list.ListCount(); ++i)
        got << list.List(i).value_or(QStringLiteral("<unreadable>"));
    QCOMPARE(got, texts(after));
}

// A read that fails counts as "the new text belongs here", as a failed test
// in the scan would: the text is placed, never lost.
void TestInsertSorted::unreadableItemsStillPlaceTheText()
{
    struct Unreadable : BareList {
        std::optional<QString> List(int) const { return std::nullopt; }
    } list;
    list.items = texts({"Arial", "Courier"});
    int p = NotPlaced;
    InsertSorted(list, MakeItemText("Zapf"), p);
    QCOMPARE(p, 0);
    QCOMPARE(list.items.size(), 3);
    QCOMPARE(list.items.first(), MakeItemText("Zapf"));
}

void TestInsertSorted::searchReadsLogarithmicallyMany()
{
    BareList list;
    for (int i = 0; i < 10000; ++i)
        list.items << MakeItemText(QStringLiteral("Font %1").arg(i, 5, 10, QLatin1Char('0')));
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("Font 05000"), QStringLiteral("Zz")}) {
        list.reads = 0;
        int p = NotPlaced;
        InsertSorted(list, MakeItemText(name), p);
        QVERIFY2(list.reads <= 15, qPrintable(QStringLiteral("%1 reads for %2").arg(list.reads).arg(name)));
    }
}

void TestInsertSorted::matchesLinearRuleOnBareList()
{
    const quint32 seed = testSeed();
    QRandomGenerator rng(seed);
    for (int round = 0; round < 40; ++round) {
        BareList list;
        QStringList reference;
        const int n = 1 + int(rng.bounded(300));
        for (int i = 0; i < n; ++i) {
            const QString text = MakeItemText(randomName(rng));
            int p = NotPlaced;
            InsertSorted(list, text, p);
            const int expected = referenceInsert(reference, text);
            if (p != expected || list.items != reference)
                QFAIL(qPrintable(QStringLiteral("seed %1, round %2, insertion %3 of \"%4\": position %5, "
                                                "linear rule %6")
                                     .arg(seed).arg(round).arg(i).arg(FontNameOf(text).name)
                                     .arg(p).arg(expected)));
        }
    }
}

void TestInsertSorted::matchesLinearRuleOnFontList()
{
    const quint32 seed = testSeed();
    QRandomGenerator rng(seed);
    FontLayer fontLayer;
    FontList list(fontLayer);
    for (int round = 0; round < 5; ++round) {
        list.Clear();
        list.setRedraw(round % 2 == 0); // both with and without suspended repainting
        QStringList reference;
        for (int i = 0; i < 400; ++i) {
            const QString text = randomText(rng);
            int p = NotPlaced;
            InsertSorted(list, text, p);
            const int expected = referenceInsert(reference, text);
            QVERIFY2(p == expected, qPrintable(QStringLiteral("seed %1: position %2, linear rule %3")
                                                   .arg(seed).arg(p).arg(expected)));
        }
        list.setRedraw(true);
        QCOMPARE(list.ListCount(), int(reference.size()));
        for (int i = 0; i < reference.size(); ++i)
            QCOMPARE(list.List(i), std::optional<QString>(reference[i]));
    }
}

// The key is built without Qt's upper-casing for ASCII: the same key as Qt's
// for every installed name, and for names of every shape the list meets.
void TestInsertSorted::keyIsQtsUpperCase()
{
    FontLayer fontLayer;
    QStringList names = fontLayer.screenFontNames();
    QVERIFY(names.size() > 10);
    QRandomGenerator rng(testSeed());
    for (int i = 0; i < 2000; ++i)
        names << randomName(rng);
    names << QString() << QStringLiteral("   ") << QStringLiteral(" a\r\nb ") << QStringLiteral("\u00e9t\u00e9 z")
          << QStringLiteral("z\u00df") << QStringLiteral("\u0149x");
    for (const QString &name : std::as_const(names)) {
        for (const QString &text : {name, MakeItemText(name)}) {
            if (SortKey(text) != referenceKey(text))
                QFAIL(qPrintable(QStringLiteral("\"%1\": \"%2\", Qt \"%3\"")
                                     .arg(text, SortKey(text), referenceKey(text))));
        }
    }
}

QTEST_MAIN(TestInsertSorted)

#include "tst_insertsorted.moc"
