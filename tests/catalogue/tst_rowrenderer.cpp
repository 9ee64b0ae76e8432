// The renderer processes as the list uses them: a request comes back as a
// picture with ink; a renderer that crashes, hangs, talks nonsense or ends
// costs the face it was drawing, is replaced, and the next face is drawn;
// the wire format takes back what it gave and refuses what it did not.

#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/render/renderprotocol.h"
#include "catalogue/render/rowrenderer.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace glyphora;

namespace {

RenderRequest requestFor(const QString &family)
{
    RenderRequest r;
    r.font = QFont(family);
    r.font.setFamilies({family});
    r.font.setPixelSize(27);
    r.name = family;
    r.sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    r.left = 14;
    r.baseline = 26;
    r.lineHeight = 32;
    r.slice = QRectF(0, 0, 500, 68);
    r.renderSizes = {18, 64};
    r.outlineSizes = {12000};
    return r;
}

int inkOf(const QImage &alpha)
{
    int n = 0;
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x)
            n += alpha.pixelColor(x, y).alpha() > 128;
    return n;
}

bool alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

// This process's children that run the renderer.
QSet<qint64> childRenderers()
{
    QSet<qint64> out;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype close = line.lastIndexOf(u')');
        const QStringList rest = line.mid(close + 2).split(u' ');
        if (line.contains(QLatin1String("(glyphora-render)")) && rest.value(1) == self)
            out.insert(pid.toLongLong());
    }
    return out;
}

// Waiting for its next request: it has said it is ready.
bool waitsOnItsInput(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/syscall").arg(pid));
    return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("0 0x0 ");
}

} // namespace

class TestRowRenderer : public QObject
{
    Q_OBJECT

private slots:
    void drawsInk()
    {
        RowRenderer renderer(nullptr, 2);
        QCOMPARE(renderer.processIds().size(), 2);
        const RenderRequest r = requestFor(QStringLiteral("DejaVu Sans"));
        renderer.request(QStringLiteral("k"), r, true);
        QVERIFY(QTest::qWaitFor([&] { return renderer.picture(QStringLiteral("k")) != nullptr; }, 30000));
        const RowRenderer::Picture *pic = renderer.picture(QStringLiteral("k"));
        QCOMPARE(pic->image.size(), QSize(500, 68));
        QVERIFY(pic->nameDrawn);
        QVERIFY(pic->colours.isNull());
        // Both lines inked, where they are: the name above the sample.
        QVERIFY(inkOf(pic->image.copy(0, 0, 500, 30)) > 100);
        QVERIFY(inkOf(pic->image.copy(0, 34, 500, 34)) > 200);
        QVERIFY(pic->sampleWidth > 300 && pic->sampleWidth < 1000);
        QCOMPARE(renderer.shown(QStringLiteral("DejaVu Sans")), std::optional<bool>(true));
        // The face it was drawn in, as Qt there loaded it.
        const std::optional<DrawnFace> face = renderer.drawnFace(QStringLiteral("DejaVu Sans"), 0);
        QVERIFY(face);
        QCOMPARE(face->file, QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        QCOMPARE(face->index, 0);
        QCOMPARE(face->psName, QStringLiteral("DejaVuSans"));
        QCOMPARE(face->styleName, QStringLiteral("Book"));
        QCOMPARE(renderer.drawnFace(QStringLiteral("DejaVu Sans"), 1), std::nullopt);
    }

    void startedWithTheApplicationAndEndedBeforeIt()
    {
        const QSet<qint64> before = childRenderers();
        FontLayer fonts;
        QSet<qint64> ahead;
        {
            const FontLayer::InApplication inApplication(fonts);
            // Before any list asks: they read the installed fonts meanwhile.
            ahead = childRenderers();
            ahead.subtract(before);
            QCOMPARE(ahead.size(), 2);
            QVERIFY(QTest::qWaitFor([&] {
                return std::all_of(ahead.begin(), ahead.end(), waitsOnItsInput);
            }, 30000));
            // The list's renderer is those, not more.
            RowRenderer &renderer = fonts.renderers();
            const QList<qint64> used = renderer.processIds();
            QCOMPARE(QSet<qint64>(used.begin(), used.end()), ahead);
            renderer.request(QStringLiteral("k"), requestFor(QStringLiteral("DejaVu Sans")), true);
            QVERIFY(QTest::qWaitFor([&] { return renderer.picture(QStringLiteral("k")) != nullptr; }, 30000));
        }
        // Ended with the application's part of the layer, not left to Qt.
        for (qint64 pid : ahead)
            QVERIFY(QTest::qWaitFor([&] { return !alive(pid); }, 5000));
    }

    void unrulyRendererIsReplaced_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("crashes") << QStringLiteral("Absturz");
        QTest::newRow("hangs") << QStringLiteral("Endlos");
        QTest::newRow("talks nonsense") << QStringLiteral("Unsinn");
        QTest::newRow("ends") << QStringLiteral("Stumm");
    }
    void unrulyRendererIsReplaced()
    {
        QFETCH(QString, family);
        RowRenderer renderer(nullptr, 2);
        renderer.setDeadlineMs(1500);
        renderer.setProgram(QStringLiteral(GLYPHORA_TEST_SUPPORT "/unruly-render.py"),
                            {RowRenderer::DefaultProgram()});
        // Both up before the unruly face is asked for.
        const RenderRequest sound = requestFor(QStringLiteral("DejaVu Sans"));
        renderer.request(QStringLiteral("a"), sound, true);
        QVERIFY(QTest::qWaitFor([&] { return renderer.picture(QStringLiteral("a")) != nullptr; }, 30000));
        const QList<qint64> before = renderer.processIds();
        QCOMPARE(before.size(), 2);
        QSignalSpy drawn(&renderer, &RowRenderer::drawn);
        renderer.request(QStringLiteral("b"), requestFor(family), true);
        QVERIFY(QTest::qWaitFor([&] { return renderer.shown(family).has_value(); }, 20000));
        QCOMPARE(renderer.shown(family), std::optional<bool>(false));
        QVERIFY(!renderer.picture(QStringLiteral("b")));
        QVERIFY(drawn.count() >= 1 && drawn.first().first().toString() == family);
        // The one that drew it gone, and another in its place.
        QVERIFY(QTest::qWaitFor([&] { return renderer.processIds().size() == 2; }, 20000));
        const QList<qint64> after = renderer.processIds();
        int kept = 0;
        for (qint64 pid : before)
            kept += after.contains(pid);
        QCOMPARE(kept, 1);
        for (qint64 pid : before)
            if (!after.contains(pid))
                QVERIFY(QTest::qWaitFor([&] { return !alive(pid); }, 5000));
        // The face stays failed; the next is drawn.
        renderer.request(QStringLiteral("c"), requestFor(family), true);
        QVERIFY(renderer.idle());
        RenderRequest other = sound;
        other.sample = QStringLiteral("Franz jagt");
        renderer.request(QStringLiteral("d"), other, true);
        QVERIFY(QTest::qWaitFor([&] { return renderer.picture(QStringLiteral("d")) != nullptr; }, 30000));
        QVERIFY(inkOf(renderer.picture(QStringLiteral("d"))->image) > 100);
    }

    // No renderer to start: every face fails at once, none waits for ever.
    void missingRenderer()
    {
        RowRenderer renderer(nullptr, 2);
        renderer.setProgram(QStringLiteral("/nonexistent/glyphora-render"));
        renderer.request(QStringLiteral("a"), requestFor(QStringLiteral("DejaVu Sans")), true);
        QVERIFY(QTest::qWaitFor([&] { return renderer.shown(QStringLiteral("DejaVu Sans")).has_value(); }, 20000));
        QCOMPARE(renderer.shown(QStringLiteral("DejaVu Sans")), std::optional<bool>(false));
        QVERIFY(renderer.idle());
    }

    void wireFormat()
    {
        RenderRequest r = requestFor(QStringLiteral("Tab\tund\nZeile"));
        r.id = 77;
        r.font.setBold(true);
        r.font.setUnderline(true);
        r.devicePixelRatio = 1.5;
        r.slice = QRectF(10.5, 2, 300, 40);
        const auto back = DecodeRequest(EncodeRequest(r));
        QVERIFY(back);
        QCOMPARE(back->id, r.id);
        QCOMPARE(back->font, r.font);
        // A comma in a family is part of its name, not the font's next field.
        RenderRequest comma = r;
        comma.font.setFamilies({QStringLiteral("Komma, Test"), QStringLiteral("12")});
        const auto commaBack = DecodeRequest(EncodeRequest(comma));
        QVERIFY(commaBack);
        QCOMPARE(commaBack->font.families(), comma.font.families());
        QCOMPARE(commaBack->font, comma.font);
        QCOMPARE(back->name, r.name);
        QCOMPARE(back->slice, r.slice);
        QCOMPARE(back->devicePixelRatio, r.devicePixelRatio);
        QCOMPARE(back->renderSizes, r.renderSizes);
        QCOMPARE(EncodeRequest(r).count('\n'), 1);
        RenderAnswer a;
        a.id = 5;
        a.failure = QStringLiteral("slow");
        a.width = 20;
        a.height = 10;
        a.face = {QStringLiteral("Ps-Name"), QStringLiteral("Fett Kursiv"),
                  QStringLiteral("/tmp/a\tb\nc ü.ttc"), 3};
        const auto answer = DecodeAnswer(EncodeAnswer(a));
        QVERIFY(answer && answer->id == 5 && answer->failure == a.failure && answer->width == 20);
        QCOMPARE(answer->face, a.face);
        a.face.index = -1;
        QVERIFY(!DecodeAnswer(EncodeAnswer(a)));
        a.face.index = 0;
        // A picture larger than the shared memory, and lines cut or padded.
        a.width = 1 << 16;
        a.height = 1 << 16;
        QVERIFY(!DecodeAnswer(EncodeAnswer(a)));
        QByteArray line = EncodeRequest(r);
        QVERIFY(!DecodeRequest(line.left(line.size() / 2)));
        QVERIFY(!DecodeRequest(line.trimmed() + "\tmore\n"));
        QVERIFY(!DecodeAnswer("drawn\tnonsense"));
        // The face is loaded at the font's own whole pixel size: one given in
        // points has none.
        RenderRequest pointSized = r;
        pointSized.font.setPointSize(12);
        QVERIFY(!DecodeRequest(EncodeRequest(pointSized)));
    }
};

QTEST_MAIN(TestRowRenderer)

#include "tst_rowrenderer.moc"
