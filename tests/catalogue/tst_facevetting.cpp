// The face check on the fonts that took the list down, file by file with
// FreeType, then through the helper process the list asks, including helpers
// that hang, crash or are missing.

#include "hostilefixture.h"

#include "catalogue/itemtext.h"
#include "catalogue/render/facefiles.h"
#include "catalogue/render/facevetter.h"
#include "catalogue/render/facevetting.h"
#include "catalogue/render/vetprotocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <fontconfig/fontconfig.h>

using namespace glyphora;
using glyphora::test::HostileFonts;

namespace {

// Keys into the fixture: tests fetch a face with (*fonts)[kind], so a name used in a test row has
// to be listed here to be built. "badbold" has no row in faceFile; throughHelper uses it, as it
// takes two styles of one family to show the difference.
const QStringList kKinds = {QStringLiteral("good"),      QStringLiteral("nested8"),
                            QStringLiteral("nested20"),  QStringLiteral("chain5000"),
                            QStringLiteral("absurd"),    QStringLiteral("upem16384"),
                            QStringLiteral("hugename"),  QStringLiteral("badbold"),
                            QStringLiteral("ccmp"),      QStringLiteral("colour")};

// Counts in code points, not UTF-16 units: U+1F600 is a surrogate pair in a QString but a single
// element here.
std::u32string ucs4(const QString &s)
{
    // Copied element by element, since uint and char32_t are distinct types and the buffer cannot
    // simply be handed over.
    const QList<uint> v = s.toUcs4();
    return std::u32string(v.begin(), v.end());
}

// The query the direct tests start from. Style, shaped and listed keep their defaults, so a test
// that needs glyph lists or candidates sets them afterwards. The family goes in whole while the
// name is cut to 200 units, which matters for "hugename", whose name runs to a million characters.
VetQuery query(const QString &family)
{
    VetQuery q;
    q.family = family.toStdString();
    q.name = ucs4(family.left(200));
    q.sample = ucs4(SampleText);
    q.renderSizes = {18, 64};
    q.outlineSizes = {12000};
    return q;
}

// A stand-in helper: a shell script with the given body.
QString script(const QString &dir, const QString &name, const QByteArray &body)
{
    // Returns the script's path, or an empty string if the file cannot be created.
    const QString path = dir + u'/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\n" + body + "\n");
    // Closed before it is used: this flushes the buffered text, and Linux refuses to execute a
    // file still open for writing.
    f.close();
    // The script is started by its path, so it needs the execute bit for its #! line to take
    // effect.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class TestFaceVetting : public QObject
{
    Q_OBJECT
    HostileFonts *fonts = nullptr;
    // Settled when the object is constructed, so it is known before initTestCase picks the kinds
    // to build.
    bool haveEmoji = QFile::exists(glyphora::test::kNotoColorEmoji);

    // Waits for the verdict on family, without blocking the event loop.
    const FaceVetter::Verdict *await(FaceVetter &v, const QString &family, int ms = 20000, int style = 0)
    {
        (void)QTest::qWaitFor([&] { return v.verdict(family, style) != nullptr; }, ms);
        // The outcome of the wait is dropped because this second look-up tells the same: null
        // means the time ran out, so callers check the pointer before reading through it.
        return v.verdict(family, style);
    }

private slots:
    // QtTest runs this once before the other slots, and a failure here keeps the test functions
    // from running, so they may rely on fonts being set and complete.
    void initTestCase()
    {
        QStringList kinds = kKinds;
        if (!haveEmoji)
            kinds.removeAll(QStringLiteral("colour"));
        // Created here and not as a plain member because the list of kinds depends on haveEmoji.
        fonts = new HostileFonts(kinds);
        QVERIFY2(fonts->ok(), qPrintable(fonts->error()));
    }
    // Deleting null does nothing, so this also holds if the fixture was never created.
    void cleanupTestCase() { delete fonts; }

    void faceFile_data()
    {
        // Columns are fetched by name in faceFile, so names and types must agree with the QFETCH
        // lines there. For rows with good false, the last two values are placeholders that are not
        // compared.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("good");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("nameInFace");
        QTest::addColumn<int>("strike");
        QTest::newRow("well-formed") << "good" << true << "" << true << 0;
        // FreeType renders nothing at light hinting (raster overflow), and
        // Qt then copies from the missing bitmap.
        QTest::newRow("composites nested 8 deep") << "nested8" << false << "extent" << false << 0;
        QTest::newRow("composites nested 20 deep") << "nested20" << false << "extent" << false << 0;
        // The depth costs time here, so the reason is "slow" and not the "extent" of the shallower
        // nestings above.
        QTest::newRow("composite chain 5000 deep") << "chain5000" << false << "slow" << false << 0;
        // 32767 / 16 is about 2048 em, so at the render size of 18 the ascender alone would be
        // some 36,860 pixels high.
        QTest::newRow("ascender 32767 at 16 units per em") << "absurd" << false << "metrics" << false << 0;
        // The opposite extreme with the same reason: 0.06 em at size 18 is a line of about 1
        // pixel.
        QTest::newRow("line of 0.06 em at 16384 units per em") << "upem16384" << false << "metrics" << false << 0;
        // An oversized name is no ground for refusal by itself: the face passes, and the query
        // carries just the first 200 units as the name to draw.
        QTest::newRow("CFF with a name of a million characters") << "hugename" << true << "" << true << 0;
        // Noto Color Emoji's only strike is 109 pixels per em; no Latin letters.
        QTest::newRow("colour bitmaps") << "colour" << true << "" << false << 109;
    }
    void faceFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, good);
        QFETCH(QString, reason);
        QFETCH(bool, nameInFace);
        QFETCH(int, strike);
        // Fails the row instead of skipping it, so a run without the emoji font does not pass
        // unnoticed. It comes before the fixture look-up, as the kind was not built in that case.
        if (kind == u"colour" && !haveEmoji)
            QFAIL("needs fonts-noto-color-emoji");
        const auto f = (*fonts)[kind];
        QVERIFY(!f.file.isEmpty());
        // The name as the list shows it: the first characters only.
        const VetVerdict v = VetFace(QFile::encodeName(f.file).toStdString(), 0, query(f.family));
        QCOMPARE(v.good, good);
        QCOMPARE(QString::fromStdString(v.reason), reason);
        // A refused face is judged by its reason alone; what the check had found out up to then is
        // not compared.
        if (good) {
            QCOMPARE(v.nameInFace, nameInFace);
            QCOMPARE(v.strike, strike);
        }
        // Letters of the face that passed, for the list's symbol check.
        QCOMPARE(v.letters.size(), size_t(good ? 1 : 0));
        if (good)
            QVERIFY(v.letters[0].file == QFile::encodeName(f.file).toStdString() && v.letters[0].index == 0);
    }

    // Glyphs as shaping gave them are checked, not those the characters map
    // to: the good face's glyphs are .notdef, space and the box (0, 1, 2); in
    // "ccmp" the letters map to the box, and shaping reaches the top of its
    // 20 nested composites (22).
    void shapedGlyphs_data()
    {
        // Glyph lists count only with shaped true. The reason column also stands for the verdict:
        // an empty reason means the face must pass.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shaped");
        QTest::addColumn<QList<uint>>("name");
        QTest::addColumn<QList<uint>>("sample");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("nameInFace");
        // With shaped false the check goes from characters to glyphs itself. The letters map to
        // the plain box, so the nested composites are not met and the face passes.
        QTest::newRow("by the characters") << "ccmp" << false << QList<uint>() << QList<uint>() << "" << true;
        QTest::newRow("substituted") << "ccmp" << true << QList<uint>{2, 22} << QList<uint>{22} << "extent" << false;
        // The name's glyph is harmless here; a single bad glyph in the sample is enough to refuse
        // the face.
        QTest::newRow("substituted in the sample only") << "ccmp" << true << QList<uint>{2} << QList<uint>{22}
                                                        << "extent" << false;
        QTest::newRow("as mapped") << "ccmp" << true << QList<uint>{2} << QList<uint>{2, 1} << "" << true;
        // The face has glyphs 0 to 2, so 60000 cannot be loaded and gives "load", not "extent".
        QTest::newRow("beyond the face's glyphs") << "good" << true << QList<uint>{2} << QList<uint>{60000}
                                                  << "load" << false;
        // Spaces leave no ink, so the name does not count as drawn by the face, yet the face still
        // passes.
        QTest::newRow("name of spaces") << "good" << true << QList<uint>{1, 1} << QList<uint>{2} << "" << false;
        // With no glyphs at all nothing speaks against the name, so nameInFace is true, unlike for
        // a name of spaces.
        QTest::newRow("nothing to draw") << "good" << true << QList<uint>() << QList<uint>() << "" << true;
    }
    void shapedGlyphs()
    {
        QFETCH(QString, kind);
        QFETCH(bool, shaped);
        QFETCH(QList<uint>, name);
        QFETCH(QList<uint>, sample);
        QFETCH(QString, reason);
        QFETCH(bool, nameInFace);
        const auto f = (*fonts)[kind];
        VetQuery q = query(f.family);
        q.shaped = shaped;
        // Both lists stay empty in the row with shaped false.
        q.nameGlyphs.assign(name.begin(), name.end());
        q.sampleGlyphs.assign(sample.begin(), sample.end());
        const VetVerdict v = VetFace(QFile::encodeName(f.file).toStdString(), 0, q);
        QCOMPARE(QString::fromStdString(v.reason), reason);
        // Ties the two fields together: a face passes exactly when no reason is given.
        QCOMPARE(v.good, reason.isEmpty());
        // What follows describes faces that passed; nameInFace and inked are not compared for a
        // refused one.
        if (!v.good)
            return;
        QCOMPARE(v.nameInFace, nameInFace);
        // Of the glyphs checked, those with ink: never the space.
        QVERIFY(std::find(v.inked.begin(), v.inked.end(), 1u) == v.inked.end());
        // Holds in both directions: the box must be among the inked glyphs if either list asked
        // for it, and must be absent if neither did. For "name of spaces" it comes from the sample
        // alone, {2}; for "nothing to draw" it must not appear. Without shaping the lists are
        // empty and say nothing about what was checked.
        if (shaped)
            QCOMPARE(std::find(v.inked.begin(), v.inked.end(), 2u) != v.inked.end(),
                     name.contains(2) || sample.contains(2));
    }

    // A file that cannot be opened gives an ordinary refusal with its own reason, so callers need
    // no separate error path.
    void missingFile()
    {
        const VetVerdict v = VetFace("/nonexistent/font.ttf", 0, query(QStringLiteral("Nirgends")));
        QVERIFY(!v.good);
        QCOMPARE(QString::fromStdString(v.reason), QStringLiteral("open"));
    }

    // Encodes and decodes queries and verdicts. The same id, back and w are decoded into again and
    // again on purpose: a field left over from an earlier line would show up in a later
    // comparison.
    void protocolRoundTrip()
    {
        // A query travels as one line of text, so line breaks and spaces inside a name must not
        // end the line or a field. The emoji checks a character beyond 16 bits.
        VetQuery q = query(QStringLiteral("Zeilen\r\nUmbruch & \U0001F600 Name"));
        q.name = U"\r\n\U0001F600 x";
        q.style = 3;
        uint64_t id = 0;
        VetQuery back;
        QVERIFY(DecodeQuery(EncodeQuery(77, q), id, back));
        QCOMPARE(id, uint64_t(77));
        QVERIFY(back.family == q.family && back.name == q.name && back.sample == q.sample);
        QVERIFY(back.renderSizes == q.renderSizes && back.outlineSizes == q.outlineSizes);
        QCOMPARE(back.style, 3);
        // Positional, in the order good, nameInFace, strike, faces, micros, reason, letters; the
        // comparison below reads them back by name. The non-zero values differ from one another,
        // so swapped fields would be noticed.
        VetVerdict v{false, true, 109, 3, 1234, "render", {}}, w;
        QVERIFY(DecodeVerdict(EncodeVerdict(5, v), id, w));
        QVERIFY(id == 5 && !w.good && w.nameInFace && w.strike == 109 && w.faces == 3 && w.micros == 1234
                && w.reason == "render" && w.letters.empty());
        // How the faces checked map their letters, every letter's bit kept.
        v.letters = {{"/a b/\xc3\xa4.ttf", 0x10002, true, (uint64_t(1) << 51) | 1}, {"/c.pfb", 0, false, 0}};
        QVERIFY(DecodeVerdict(EncodeVerdict(6, v), id, w));
        QCOMPARE(w.letters.size(), size_t(2));
        QVERIFY(w.letters[0].file == v.letters[0].file && w.letters[0].index == 0x10002 && w.letters[0].unicode
                && w.letters[0].others == v.letters[0].others);
        QVERIFY(w.letters[1].file == "/c.pfb" && !w.letters[1].unicode && w.letters[1].others == 0);
        // A helper that sends no letters.
        QVERIFY(DecodeVerdict("verdict 7 good 1 0 1 80 -", id, w));
        // w still held two faces from the line before, so the empty list also shows that decoding
        // clears it.
        QVERIFY(id == 7 && w.good && w.letters.empty());
        QVERIFY(!DecodeQuery("vet 1 18 - zz - -", id, back));
        QVERIFY(!DecodeQuery("vet 1 0 - - - -", id, back));
        // Queries without candidates, and the refused lines after them, must not leave the flag
        // set: a listed query with no faces means something else than one that was never given
        // any.
        QVERIFY(!back.listed);
        // With the family's faces, or with none.
        q.listed = true;
        // The style contains a space, a comma and a full stop, the very characters that separate
        // fields, faces and a face's parts on the line, and the path has a space and a full stop
        // too. The second face has neither foundry nor style, so empty strings are covered as
        // well.
        q.candidates = {{"/a b/\xc3\xa4.ttf", 0x10002, 200, 100, 75, true, "urw", "Fett, kursiv. \xc3\xa4"},
                        {"/c.pfb", 0, 80, 0, 100, false, "", ""}};
        QVERIFY(DecodeQuery(EncodeQuery(78, q), id, back));
        QVERIFY(back.listed);
        QCOMPARE(back.candidates.size(), size_t(2));
        const VetCandidate &c = back.candidates[0];
        QVERIFY(c.file == "/a b/\xc3\xa4.ttf" && c.index == 0x10002 && c.weight == 200 && c.slant == 100
                && c.width == 75 && c.primary && !back.candidates[1].primary);
        QVERIFY(c.foundry == "urw" && c.style == "Fett, kursiv. \xc3\xa4");
        QVERIFY(back.candidates[1].foundry.empty() && back.candidates[1].style.empty());
        QCOMPARE(back.candidates[1].file, std::string("/c.pfb"));
        q.candidates.clear();
        // Listed with no faces has to survive as such and not turn into "not listed". back held
        // two candidates before, so they must also have been cleared.
        QVERIFY(DecodeQuery(EncodeQuery(79, q), id, back));
        QVERIFY(back.listed && back.candidates.empty());
        // Text after the last field has the whole line refused instead of being ignored.
        QVERIFY(!DecodeQuery(EncodeQuery(80, q) + " more", id, back));
        QVERIFY(!DecodeVerdict("verdict 1 maybe 0 0 0 0 -", id, w));
    }

    // Lines a helper may be sent that say nothing it could check: refused
    // whole, never half read.
    void refusedQueries_data()
    {
        // Each row is the last field of a query line, the faces. A face is eight parts joined by
        // full stops: file in hex, index, weight, slant, width, primary, foundry in hex, style in
        // hex; a lone "-" stands for an empty string.
        QTest::addColumn<QByteArray>("faces");
        const QByteArray file = QByteArray("/f.ttf").toHex();
        const QByteArray names = ".-.-"; // neither foundry nor style
        QTest::newRow("a field short") << file + ".0.80.0.100.1.-";
        QTest::newRow("a field more") << file + ".0.80.0.100.1" + names + ".-";
        QTest::newRow("file not hex") << QByteArray("/f.ttf.0.80.0.100.1") + names;
        QTest::newRow("no file") << QByteArray("-.0.80.0.100.1") + names;
        // 2f00 is valid hex for a slash and a NUL byte, which a path cannot contain.
        QTest::newRow("NUL in the file") << QByteArray("2f00.0.80.0.100.1") + names;
        QTest::newRow("negative index") << file + ".-1.80.0.100.1" + names;
        // 4294967296 is 2^32: cut down to 32 bits it would be 0 and pass for the first face, so it
        // has to be refused, not wrapped.
        QTest::newRow("index beyond int") << file + ".4294967296.80.0.100.1" + names;
        QTest::newRow("weight not a number") << file + ".0.bold.0.100.1" + names;
        QTest::newRow("primary neither 0 nor 1") << file + ".0.80.0.100.2" + names;
        QTest::newRow("foundry not hex") << file + ".0.80.0.100.1.urw.-";
        QTest::newRow("NUL in the style") << file + ".0.80.0.100.1.-.4200";
        // Both faces are well formed; the doubled comma leaves an empty one between them.
        QTest::newRow("an empty face") << file + ".0.80.0.100.1" + names + ",," + file + ".0.80.0.100.1" + names;
        QByteArray many;
        // The <= makes one face more than the limit. Each is well formed, so the count alone is at
        // fault.
        for (size_t i = 0; i <= kMaxVetCandidates; ++i)
            many += (many.isEmpty() ? "" : ",") + file + ".0.80.0.100.1" + names;
        QTest::newRow("too many faces") << many;
    }
    void refusedQueries()
    {
        QFETCH(QByteArray, faces);
        VetQuery q = query(QStringLiteral("F"));
        q.listed = true;
        q.candidates = {{"/f.ttf", 0, 80, 0, 100, true, "", ""}};
        std::string line = EncodeQuery(3, q);
        uint64_t id = 0;
        VetQuery back;
        QVERIFY(DecodeQuery(line, id, back)); // the line as sent, before it is spoiled
        // With listed set, the faces are the last field, and as their strings are in hex no space
        // occurs inside it: the last space marks its start. The replacement runs to the end of the
        // line and takes the line break with it, hence the new one.
        line.replace(line.rfind(' ') + 1, std::string::npos, faces.toStdString() + '\n');
        QVERIFY(!DecodeQuery(line, id, back));
    }

    // Letters a verdict may come with that say nothing about a face.
    void refusedVerdicts_data()
    {
        // A face here has four parts: file in hex, index, unicode as 0 or 1, and others as a hex
        // bit mask.
        QTest::addColumn<QByteArray>("letters");
        const QByteArray file = QByteArray("/f.ttf").toHex();
        QTest::newRow("a field short") << file + ".0.1";
        QTest::newRow("a field more") << file + ".0.1.3.0";
        QTest::newRow("file not hex") << QByteArray("/f.ttf.0.1.3");
        QTest::newRow("no file") << QByteArray("-.0.1.3");
        QTest::newRow("unicode neither 0 nor 1") << file + ".0.2.3";
        // Hex 1 followed by 13 zeros is bit 52, one past bit 51, the highest that
        // protocolRoundTrip gets through.
        QTest::newRow("a bit beyond the letters") << file + ".0.1.10000000000000";
        QTest::newRow("others not hex") << file + ".0.1.xyz";
        QTest::newRow("an empty face") << file + ".0.1.3,," + file + ".0.1.3";
        // Five well-formed faces with different indexes, where a family has four styles to pick
        // faces for.
        QTest::newRow("more faces than styles") << file + ".0.1.3," + file + ".1.1.3," + file + ".2.1.3,"
                                                     + file + ".3.1.3," + file + ".4.1.3";
    }
    void refusedVerdicts()
    {
        QFETCH(QByteArray, letters);
        uint64_t id = 0;
        VetVerdict w;
        const std::string line = "verdict 3 good 1 0 1 80 - ";
        // The same start of line with well-formed letters is accepted, so the refusal that follows
        // is due to the letters alone.
        QVERIFY(DecodeVerdict(line + QByteArray("/f.ttf").toHex().toStdString() + ".0.1.3\n", id, w));
        QVERIFY(!DecodeVerdict(line + letters.toStdString() + '\n', id, w));
    }

    void throughHelper_data()
    {
        QTest::addColumn<bool>("fromIndex");
        QTest::newRow("the helper lists the faces") << false;
        // The helper's fontconfig sees no fonts: what it checks, it has from
        // the index; families not in it it still lists itself.
        QTest::newRow("the faces sent from the index") << true;
    }
    // Through the real helper, with fontconfig looking at these fonts only:
    // the verdicts come back while the event loop runs on.
    void throughHelper()
    {
        QFETCH(bool, fromIndex);
        QByteArray conf = "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>/usr/share/fonts/truetype/dejavu</dir>\n";
        // Each font's own directory is added, that is its path without the last section. A kind
        // that was not built has an empty file and is passed over.
        for (const QString &k : {QStringLiteral("good"), QStringLiteral("nested20"), QStringLiteral("chain5000"),
                                 QStringLiteral("badbold"), QStringLiteral("colour")})
            if (!(*fonts)[k].file.isEmpty())
                conf += "  <dir>" + QFile::encodeName((*fonts)[k].file.section(u'/', 0, -2)) + "</dir>\n";
        // The cache goes into the fixture's directory, so the run neither reads nor changes the
        // user's own.
        conf += "  <cachedir>" + QFile::encodeName(fonts->dir()) + "/cache</cachedir>\n</fontconfig>\n";
        QFile f(fonts->dir() + QStringLiteral("/all.conf"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(conf) == conf.size());
        f.close();
        // Read when fontconfig loads its configuration, and inherited by child processes, so it
        // has to be set before either happens.
        qputenv("FONTCONFIG_FILE", QFile::encodeName(f.fileName()));
        FaceFiles files;
        FaceVetter vetter;
        if (fromIndex) {
            // Loaded while the variable still names all.conf: this process keeps the full set of
            // fonts, though the variable is changed further down for the helper.
            FcConfig *all = FcInitLoadConfigAndFonts();
            QVERIFY(all && FcConfigSetCurrent(all));
            // The current configuration holds a reference of its own; this releases the one from
            // loading.
            FcConfigDestroy(all);
            // The callback refers to files, which is declared before vetter and therefore outlives
            // it.
            vetter.setCandidates([&files](const QString &family) { return files.vetCandidates(family); });
            const QByteArray none = "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>"
                + QFile::encodeName(fonts->dir()) + "/cache</cachedir></fontconfig>\n";
            QFile empty(fonts->dir() + QStringLiteral("/none.conf"));
            QVERIFY(empty.open(QIODevice::WriteOnly) && empty.write(none) == none.size());
            empty.close();
            // Must come before the first request, so that the helper starts with the empty
            // configuration.
            qputenv("FONTCONFIG_FILE", QFile::encodeName(empty.fileName()));
        }

        // Checked first, because without a helper the verdicts below would be failures of the
        // process and not of the fonts.
        QVERIFY2(QFileInfo(vetter.helper()).isExecutable(), qPrintable(vetter.helper()));
        // Connected before the first request so that no signal is missed.
        QSignalSpy decided(&vetter, &FaceVetter::decided);
        // The slowest family is asked for first, so the order of the answers shows whether an
        // urgent request overtakes it.
        const QStringList families = {QStringLiteral("Kette"), QStringLiteral("Wohlgeformt"),
                                      QStringLiteral("Verschachtelt 20"), QStringLiteral("DejaVu Sans"),
                                      QStringLiteral("Nicht Installiert")};
        for (const QString &fam : families)
            vetter.request(fam, fam, SampleText, false);
        // Asked twice, checked once.
        vetter.request(QStringLiteral("Wohlgeformt"), QStringLiteral("Wohlgeformt"), SampleText, true);
        // No verdict can be there yet: the event loop has not run since the request, and request
        // does not wait for an answer.
        QVERIFY(!vetter.verdict(QStringLiteral("Wohlgeformt")));
        for (const QString &fam : families)
            QVERIFY2(await(vetter, fam), qPrintable(fam));
        // Six requests, five signals: the repeated one was merged with the first.
        QCOMPARE(decided.count(), families.size());
        // Asked for soon, so answered first.
        QCOMPARE(decided.first().first().toString(), QStringLiteral("Wohlgeformt"));

        QVERIFY(vetter.verdict(QStringLiteral("Wohlgeformt"))->good);
        QVERIFY(vetter.verdict(QStringLiteral("Wohlgeformt"))->nameInFace);
        QVERIFY(vetter.verdict(QStringLiteral("DejaVu Sans"))->good);
        QVERIFY(!vetter.verdict(QStringLiteral("Verschachtelt 20"))->good);
        // The helper's timer ends it inside FreeType; the next family gets a
        // fresh helper.
        QCOMPARE(vetter.verdict(QStringLiteral("Kette"))->reason, QStringLiteral("slow"));
        // No face at all: Qt draws another font, which is no hazard.
        QVERIFY(vetter.verdict(QStringLiteral("Nicht Installiert"))->good);
        // Each style is the face Qt picks for it: a broken Bold fails bold
        // items only; italic without an italic face is the Regular.
        const QString badBold = QStringLiteral("Fett Kaputt");
        // Verdicts are kept per family and style, so each style needs a request of its own.
        for (int style = 0; style < 4; ++style)
            vetter.request(badBold, badBold, SampleText, false, style);
        // Indexed by style, where 1 is bold, 2 italic and 3 both: the broken Bold is used for 1
        // and 3.
        const bool styleGood[] = {true, false, true, false};
        for (int style = 0; style < 4; ++style) {
            const auto *v = await(vetter, badBold, 20000, style);
            QVERIFY(v);
            QCOMPARE(v->good, styleGood[style]);
        }
        if (haveEmoji) {
            vetter.request(QStringLiteral("Farbbild"), QStringLiteral("Farbbild"), SampleText, true);
            const auto *v = await(vetter, QStringLiteral("Farbbild"));
            // The face passes although it has no Latin letters for the name; a missing name is
            // reported in nameInFace and is not a reason to refuse.
            QVERIFY(v && v->good && !v->nameInFace);
            QCOMPARE(v->strike, 109);
        }
    }

    void helperFaults_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        // exec puts sleep in the shell's place, so ending the helper ends the sleep too and leaves
        // no stray process.
        QTest::newRow("hangs") << QByteArray("exec sleep 600") << "timeout";
        // Reads the query first, so the crash falls while an answer is awaited.
        QTest::newRow("crashes") << QByteArray("read line; kill -SEGV $$") << "crash";
        // The line cannot be decoded and the process stays alive, so the request ends by the
        // deadline and not by an exit.
        QTest::newRow("answers nonsense") << QByteArray("read line; echo verdict x y; exec sleep 600") << "timeout";
        // An empty body makes helperFaults name a file that does not exist, so the process cannot
        // start at all.
        QTest::newRow("missing") << QByteArray() << "crash";
    }
    // Every fault leaves a failed verdict, and the window's event loop runs
    // on meanwhile; a helper that cannot run at all is given up.
    void helperFaults()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        // Declared before vetter, so the directory with the script is still there until vetter is
        // gone.
        QTemporaryDir dir;
        FaceVetter vetter;
        vetter.setHelper(body.isEmpty() ? dir.filePath(QStringLiteral("nowhere"))
                                        : script(dir.path(), QStringLiteral("helper"), body));
        // Short, to keep the hanging rows quick: six families running out one after another take
        // about 1.8 seconds, well within the 10 allowed for each wait.
        vetter.setDeadlineMs(300);
        const QStringList families = {QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei"),
                                      QStringLiteral("Vier"), QStringLiteral("Fünf"), QStringLiteral("Sechs")};
        for (const QString &fam : families)
            vetter.request(fam, fam, SampleText, false);
        for (const QString &fam : families) {
            const auto *v = await(vetter, fam, 10000);
            QVERIFY2(v, qPrintable(fam));
            QVERIFY(!v->good);
        }
        // The first family shows the fault itself, before repeated failures can change the reason.
        QCOMPARE(vetter.verdict(QStringLiteral("Eins"))->reason, reason);
        // By the sixth family the vetter has stopped trying a helper that keeps dying, and answers
        // "nohelper" instead. For helpers that time out, the last reason is left open.
        if (reason == u"crash")
            QCOMPARE(vetter.verdict(QStringLiteral("Sechs"))->reason, QStringLiteral("nohelper"));
        // With all six answered, nothing may be left queued or under way.
        QVERIFY(vetter.idle());
    }
};

// A QCoreApplication is enough: the waits need an event loop, but no window is opened, so the test
// runs without a display.
QTEST_GUILESS_MAIN(TestFaceVetting)
#include "tst_facevetting.moc"
