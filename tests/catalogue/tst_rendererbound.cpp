// A renderer taken through many more of the machine's families than its Qt
// holds at once: every row is drawn as a renderer that forgets nothing draws
// it, in the family's own face, families it forgot are drawn again when they
// come back, and its memory stays under a mark that one holding every family
// passes. Built twice: the memory check alone (GLYPHORA_RENDERERBOUND_MEMORY)
// is left out of sanitizer runs, where resident memory says nothing.

#include "catalogue/fonttable.h"
#include "catalogue/render/rowrenderer.h"
#include "catalogue/render/slowdown.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <fontconfig/fontconfig.h>

using namespace glyphora;

namespace {

// Families the bounded renderer's Qt holds at once.
constexpr int kBound = 40;
// Memory of its own (not the font files it maps) a renderer may gain past
// its first kBound families.
constexpr long kMarkKb = 5 * 1024;

RenderRequest requestFor(const QString &family)
{
    RenderRequest r;
    r.font = QFont(family);
    r.font.setFamilies({family});
    r.font.setStyleStrategy(QFont::NoFontMerging);
    r.font.setPixelSize(20);
    r.name = family;
    r.sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    r.left = 14;
    r.baseline = 20;
    r.lineHeight = 24;
    r.slice = QRectF(0, 0, 560, 52);
    r.renderSizes = {20};
    return r;
}

// Resident memory that is the process's own, not mapped files.
long rssKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Family names fontconfig lists in faces whose first name is another.
QSet<QString> sharedNames()
{
    FcPattern *any = FcPatternCreate();
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *set = FcFontList(nullptr, any, os);
    QHash<QString, QSet<QString>> firsts;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8 *name = nullptr;
        QString first;
        for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            const QString s = QString::fromUtf8(reinterpret_cast<const char *>(name));
            if (n == 0)
                first = s;
            firsts[s].insert(first);
        }
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(any);
    QSet<QString> out;
    for (auto it = firsts.cbegin(); it != firsts.cend(); ++it)
        if (it.value().size() > 1)
            out.insert(it.key());
    return out;
}

struct Row {
    bool shown = false;
    QImage image;
    bool nameDrawn = false;
    double nameWidth = 0, sampleWidth = 0;
    bool operator==(const Row &) const = default;
};

// One renderer, started with its Qt holding at most `most` families.
struct Run {
    explicit Run(int most)
    {
        qputenv("GLYPHORA_RENDER_MOST_FAMILIES", QByteArray::number(most));
        renderer = std::make_unique<RowRenderer>(nullptr, 1);
        qunsetenv("GLYPHORA_RENDER_MOST_FAMILIES");
    }
    // Draws family's row under a key not asked before, and waits for it.
    Row draw(const QString &family)
    {
        const QString key = QString::number(++asked);
        renderer->request(key, requestFor(family), true);
        const auto done = [&] { return renderer->picture(key) || renderer->failed(family, 0); };
        if (!done()) {
            QEventLoop loop;
            QTimer::singleShot(60000 * kSanitizerSlowdown, &loop, &QEventLoop::quit);
            QObject::connect(renderer.get(), &RowRenderer::drawn, &loop, [&] {
                if (done())
                    loop.quit();
            });
            loop.exec();
        }
        Row r;
        const RowRenderer::Picture *pic = renderer->picture(key);
        r.shown = pic != nullptr;
        if (pic) {
            r.image = pic->image;
            r.nameDrawn = pic->nameDrawn;
            r.nameWidth = pic->nameWidth;
            r.sampleWidth = pic->sampleWidth;
        }
        return r;
    }
    std::unique_ptr<RowRenderer> renderer;
    quint64 asked = 0;
};

} // namespace

class TestRendererBound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_families = ScreenFontNames(FcConfigGetCurrent());
        QVERIFY2(m_families.size() > 15 * kBound, qPrintable(QString::number(m_families.size())));
        m_shared = sharedNames();
        QVERIFY(m_shared.size() < m_families.size() / 10);
        Run whole(100000), bounded(kBound);
        m_firstPid = bounded.renderer->processIds().value(0);
        for (const QString &family : std::as_const(m_families)) {
            m_whole.insert(family, whole.draw(family));
            m_bounded.insert(family, bounded.draw(family));
            if (m_whole.size() == kBound) {
                m_rssAt[0] = rssKb(whole.renderer->processIds().value(0));
                m_rssAt[1] = rssKb(bounded.renderer->processIds().value(0));
            }
        }
        m_rssAt[2] = rssKb(whole.renderer->processIds().value(0));
        m_rssAt[3] = rssKb(bounded.renderer->processIds().value(0));
        // Scrolled back up: families the bounded one forgot, some of whose
        // faces it still keeps loaded.
        for (qsizetype i = m_families.size() - 1; i >= m_families.size() - 3 * kBound; --i)
            m_again.insert(m_families.at(i), bounded.draw(m_families.at(i)));
        m_pids = bounded.renderer->processIds();
        qInfo("%lld families; own resident KiB after %d and after all: holding every family %ld, %ld; "
              "holding %d %ld, %ld",
              qlonglong(m_families.size()), kBound, m_rssAt[0], m_rssAt[2], kBound, m_rssAt[1], m_rssAt[3]);
    }

#if !defined(GLYPHORA_RENDERERBOUND_MEMORY)
    void everyRowDrawnAsWithEveryFamilyHeld()
    {
        int shown = 0;
        QStringList differ;
        for (const QString &family : std::as_const(m_families)) {
            shown += m_whole.value(family).shown;
            if (!alike(family, m_bounded.value(family), m_whole.value(family)))
                differ << family;
        }
        QVERIFY2(shown > m_families.size() * 9 / 10, qPrintable(QString::number(shown)));
        QVERIFY2(differ.isEmpty(), qPrintable(QString::number(differ.size()) + QStringLiteral(" differ, first: ")
                                              + differ.value(0)));
    }

    void forgottenFamiliesDrawnAgain()
    {
        QStringList differ;
        for (auto it = m_again.cbegin(); it != m_again.cend(); ++it)
            if (!alike(it.key(), it.value(), m_whole.value(it.key())))
                differ << it.key();
        QCOMPARE(m_again.size(), 3 * kBound);
        QVERIFY2(differ.isEmpty(), qPrintable(QString::number(differ.size()) + QStringLiteral(" differ, first: ")
                                              + differ.value(0)));
        // By the one renderer it started with: none crashed or was replaced.
        QCOMPARE(m_pids, QList<qint64>{m_firstPid});
    }

#else
    void memoryStaysUnderTheMark()
    {
        if (kSanitizerSlowdown > 1)
            QSKIP("AddressSanitizer keeps what is freed: resident memory says nothing here");
        QVERIFY(m_rssAt[1] > 0 && m_rssAt[3] > 0);
        QVERIFY2(m_rssAt[3] - m_rssAt[1] < kMarkKb,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(m_rssAt[3] - m_rssAt[1])));
        // The mark is one that holding every family passes.
        QVERIFY2(m_rssAt[2] - m_rssAt[0] > kMarkKb,
                 qPrintable(QStringLiteral("holding every family grew by %1 KiB only").arg(m_rssAt[2] - m_rssAt[0])));
    }
#endif

private:
    // The same picture; for a name that faces of other families carry too,
    // Qt's choice among the files follows the order it was given them: the
    // same outcome, in one of the name's faces (the renderer checks that).
    bool alike(const QString &family, const Row &a, const Row &b) const
    {
        if (m_shared.contains(family))
            return a.shown == b.shown && a.nameDrawn == b.nameDrawn;
        return a == b;
    }

    QStringList m_families;
    QSet<QString> m_shared;
    QHash<QString, Row> m_whole, m_bounded, m_again;
    long m_rssAt[4] = {};
    qint64 m_firstPid = 0;
    QList<qint64> m_pids;
};

QTEST_MAIN(TestRendererBound)

#include "tst_rendererbound.moc"
