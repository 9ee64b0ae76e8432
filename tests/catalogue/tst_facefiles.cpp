// FaceFiles on the machine's own fonts: for every family Qt lists, in each of
// the four styles, a face loaded with the settings it prepared is the face
// Qt loads with every installed font current, with the same hinting and
// glyph format; and the faces it looks a name up as are those FcFontList
// gives for it. The face the own-font check looks at is the face Qt loads.

#include "catalogue/fonttable.h"
#include "catalogue/render/facefiles.h"
#include "catalogue/render/facevetting.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QTextStream>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include <private/qfont_p.h>
#include <private/qfontengine_ft_p.h>
#include <private/qfontengine_p.h>

#include <fontconfig/fontconfig.h>
// after fontconfig.h, which it needs
#include <fontconfig/fcfreetype.h>

using namespace glyphora;

namespace {

QFont fontOf(const QString &family, int style)
{
    QFont f(family);
    f.setFamilies({family});
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setPixelSize(20);
    f.setBold(style & 1);
    f.setItalic(style & 2);
    return f;
}

QString faceName(const QByteArray &file, int index)
{
    return QString::fromUtf8(file) + u'#' + QString::number(index);
}

// The first family and style a face's file gives it, from Loaded::text().
QString namesOf(const QString &loaded)
{
    const QString face = loaded.section(QStringLiteral(" hinting"), 0, 0);
    const qsizetype hash = face.lastIndexOf(u'#');
    int count = 0;
    FcPattern *p = FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(face.left(hash).toUtf8().constData()),
                                   face.mid(hash + 1).toInt(), nullptr, &count);
    if (!p)
        return {};
    FcChar8 *family = nullptr, *style = nullptr;
    FcPatternGetString(p, FC_FAMILY, 0, &family);
    FcPatternGetString(p, FC_STYLE, 0, &style);
    QString out = QString::fromUtf8(reinterpret_cast<const char *>(family)) + u'/'
        + QString::fromUtf8(reinterpret_cast<const char *>(style));
    FcPatternDestroy(p);
    return out;
}

// What Qt's engine for a font was loaded from and with.
struct Loaded {
    QByteArray file;
    int index = -1, hinting = -1, format = -1;
    bool operator==(const Loaded &) const = default;
    QString text() const
    {
        return faceName(file, index) + QStringLiteral(" hinting %1 format %2").arg(hinting).arg(format);
    }
};

Loaded loadedOf(const QFont &font)
{
    QFontEngine *engine = QFontPrivate::get(font)->engineForScript(QChar::Script_Common);
    if (!engine)
        return {};
    Loaded l{engine->faceId().filename, engine->faceId().index, -1, int(engine->glyphFormat)};
    if (engine->type() == QFontEngine::Freetype)
        l.hinting = int(static_cast<QFontEngineFT *>(engine)->defaultHintStyle());
    return l;
}

} // namespace

class TestFaceFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFontDatabase::families().size() > 100, "too few fonts installed to judge by");
    }

    // Qt's own choice of face and the settings it is given are the same as
    // when Qt loads the face with the whole installed set current.
    void loadsAsQtLoads()
    {
        FaceFiles files;
        int prepared = 0, plain = 0;
        QStringList wrong;
        for (const QString &family : QFontDatabase::families()) {
            for (int style = 0; style < 4; ++style) {
                const QFont byQt = fontOf(family, style);
                const Loaded want = loadedOf(byQt);
                QFontCache::instance()->clear();
                const QFont byFiles = fontOf(family, style);
                Loaded got;
                if (files.load(byFiles, [&] { got = loadedOf(byFiles); }))
                    ++prepared;
                else
                    ++plain;
                QFontCache::instance()->clear();
                if (got != want)
                    wrong << QStringLiteral("%1 style %2: %3, as Qt loads it %4")
                                 .arg(family).arg(style).arg(got.text(), want.text());
            }
        }
        for (const QString &w : std::as_const(wrong))
            qInfo("%s", qPrintable(w));
        qInfo("%d loads prepared, %d left to Qt", prepared, plain);
        QVERIFY(prepared > 400);
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) + QStringLiteral(" differ, first: ")
                                             + wrong.value(0)));
    }

    // Qt given only a family's files, as the renderer gives them, loads the
    // face it loads with every installed font, with the same settings.
    void givenOnlyItsFilesLoadsAsQtLoads()
    {
        // By the names the list asks for: Qt's without the foundry it adds to
        // names several foundries share.
        // Only names fontconfig lists: Qt adds aliases of its own.
        FaceFiles listing;
        QStringList families;
        for (const QString &family : QFontDatabase::families())
            if (const QString name = family.section(QStringLiteral(" ["), 0, 0);
                !families.contains(name) && !listing.listed(name.toUtf8()).empty())
                families << name;
        QStringList want;
        for (const QString &family : families)
            for (int style = 0; style < 4; ++style) {
                want << loadedOf(fontOf(family, style)).text();
                QFontCache::instance()->clear();
            }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--given-only")});
        QVERIFY(child.waitForStarted());
        child.write((families.join(u'\n') + u'\n').toUtf8());
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(240000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList got = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(got.size(), want.size());
        // Where several files hold a family's face under the same names (a
        // font installed as OpenType and as Type 1), Qt's pick among the
        // copies follows the order it read them in: another copy, with the
        // same settings, is the same face.
        // Qt's pick among a family's faces can also turn on the order it read
        // them in and on what else it holds (a Light or Bold drawn for plain
        // beside a Regular, with every font; two families of one name): such
        // a face must still be one of the family's, with the same settings.
        QStringList wrong, copies, ties;
        for (qsizetype i = 0; i < want.size(); ++i) {
            if (got[i] == want[i])
                continue;
            const QString line = QStringLiteral("%1 style %2: %3, as Qt loads it %4")
                                     .arg(families[i / 4]).arg(i % 4).arg(got[i], want[i]);
            const bool settings = got[i].section(u' ', 1) == want[i].section(u' ', 1);
            const QByteArray file = got[i].section(u'#', 0, 0).toUtf8();
            if (settings && !namesOf(got[i]).isEmpty() && namesOf(got[i]) == namesOf(want[i]))
                copies << line;
            else if (settings && listing.lists(families[i / 4].toUtf8(), file))
                ties << line;
            else
                wrong << line;
        }
        for (const QString &w : std::as_const(ties) + wrong)
            qInfo("%s", qPrintable(w));
        qInfo("%lld of %lld loads from another copy of the same face, %lld from another face of the family",
              qlonglong(copies.size()), qlonglong(want.size()), qlonglong(ties.size()));
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) + QStringLiteral(" differ, first: ")
                                             + wrong.value(0)));
    }

    // The faces looked up in the index are those FcFontList gives for the
    // name, for every name fontconfig knows a face by.
    void listsAsFontconfigLists()
    {
        FaceFiles files;
        const auto fileOf = [](const FcPattern *p) {
            FcChar8 *file = nullptr;
            int index = -1;
            FcPatternGetString(p, FC_FILE, 0, &file);
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            return faceName(QByteArray(reinterpret_cast<const char *>(file)), index);
        };
        QSet<QByteArray> names;
        FcObjectSet *familyOnly = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcPattern *any = FcPatternCreate();
        FcFontSet *all = FcFontList(nullptr, any, familyOnly);
        for (int i = 0; all && i < all->nfont; ++i) {
            FcChar8 *name = nullptr;
            for (int n = 0; FcPatternGetString(all->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
                names.insert(QByteArray(reinterpret_cast<const char *>(name)));
        }
        if (all)
            FcFontSetDestroy(all);
        FcPatternDestroy(any);
        FcObjectSetDestroy(familyOnly);
        QVERIFY(names.size() > 100);
        // And spelt other ways, and names no face has.
        QList<QByteArray> asked(names.begin(), names.end());
        for (const QByteArray &n : QList<QByteArray>(asked))
            asked << n.toUpper() << QByteArray(n).replace(' ', "") << n.left(n.size() / 2);
        asked << QByteArray() << QByteArrayLiteral("Keine solche Schrift");
        FcObjectSet *os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
        QStringList differ;
        for (const QByteArray &name : asked) {
            QStringList want, got;
            FcPattern *pat = FcPatternCreate();
            FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
            FcFontSet *set = FcFontList(nullptr, pat, os);
            for (int i = 0; set && i < set->nfont; ++i)
                want << fileOf(set->fonts[i]);
            if (set)
                FcFontSetDestroy(set);
            FcPatternDestroy(pat);
            for (const FcPattern *p : files.listed(name))
                got << fileOf(p);
            want.sort();
            got.sort();
            if (got != want)
                differ << QString::fromUtf8(name);
        }
        FcObjectSetDestroy(os);
        QVERIFY2(differ.isEmpty(), qPrintable(differ.mid(0, 20).join(u'\n')));
    }

    // For every family the list shows and every style, the face the own-font
    // check looks at, from the faces the list sends and from those the helper
    // lists itself, is the face Qt loads for the family in that style.
    void vetChoosesAsQtLoads()
    {
        FaceFiles files;
        int asked = 0, sent = 0;
        QStringList wrong;
        for (const QString &family : ScreenFontNames(FcConfigGetCurrent())) {
            for (int style = 0; style < 4; ++style) {
                const Loaded qt = loadedOf(fontOf(family, style));
                QFontCache::instance()->clear();
                if (qt.file.isEmpty())
                    continue;
                const QString want = faceName(qt.file, qt.index);
                VetQuery q;
                q.family = family.toStdString();
                q.style = style;
                const auto choice = [](const VetQuery &query) {
                    QStringList faces;
                    for (const auto &[file, index] : VetChoice(query))
                        faces << faceName(QByteArray::fromStdString(file), index);
                    return faces.join(u' ');
                };
                ++asked;
                if (const QString got = choice(q); got != want)
                    wrong << QStringLiteral("%1 style %2 listed here: %3, Qt loads %4").arg(family).arg(style).arg(got, want);
                if (auto faces = files.vetCandidates(family)) {
                    ++sent;
                    q.listed = true;
                    q.candidates = std::move(*faces);
                    if (const QString got = choice(q); got != want)
                        wrong << QStringLiteral("%1 style %2 as sent: %3, Qt loads %4").arg(family).arg(style).arg(got, want);
                }
            }
        }
        for (const QString &w : std::as_const(wrong))
            qInfo("%s", qPrintable(w));
        qInfo("%d family styles asked, %d with the faces sent, %lld choices differ from Qt's", asked, sent,
              qlonglong(wrong.size()));
        QVERIFY(asked > 400 && sent > 400);
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) + QStringLiteral(" differ, first: ")
                                             + wrong.value(0)));
    }
};

// The child of givenOnlyItsFilesLoadsAsQtLoads: Qt given only the families
// asked, as in the renderer; each family on standard input, a line a style out.
int loadGivenOnly(int argc, char **argv)
{
    ProcessFonts qt;
    if (!qt.startWithoutFonts())
        return 2;
    QGuiApplication app(argc, argv);
    // None of the installed families.
    if (QFontDatabase::families().size() > 10)
        return 3;
    FaceFiles files(qt);
    QTextStream in(stdin), out(stdout);
    QString family;
    while (in.readLineInto(&family)) {
        for (int style = 0; style < 4; ++style) {
            const QFont font = fontOf(family, style);
            Loaded got;
            files.load(font, [&] { got = loadedOf(font); });
            out << got.text() << '\n';
        }
    }
    out.flush();
    std::fflush(stdout);
    // The configurations made current here are held for the process's life,
    // as in the renderer; a leak check at its end would count them.
    std::_Exit(0);
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--given-only") == 0)
        return loadGivenOnly(argc, argv);
    QGuiApplication app(argc, argv);
    TestFaceFiles tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_facefiles.moc"
