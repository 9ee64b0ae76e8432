#include "catalogue/render/rowrenderer.h"

#include "catalogue/render/helperprogram.h"
#include "catalogue/render/rendererprocess.h"
#include "catalogue/render/slowdown.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace glyphora {

namespace {

constexpr int kDeadlineMs = 2000 * kSanitizerSlowdown;
// Reading the installed fonts, once a renderer's life.
constexpr int kStartMs = 60000 * kSanitizerSlowdown;
// A renderer that dies this often without one answer cannot be started here.
constexpr int kGiveUpAfter = 5;
// Pictures kept: pages around the view at the usual sizes, one or two at the
// largest. A size or style drawn before comes back from the renderers.
constexpr qint64 kPictureBytes = qint64(4) << 20;

// Two, whatever the CPUs: each holds its own description of every installed
// font (60 MB with 10,000 families, 200 MB with 50,000), and two keep up with
// paging at 30 pages a second.
int processCount(int processes)
{
    return processes > 0 ? processes : 2;
}

} // namespace

struct RowRenderer::Worker {
    QProcess *proc = nullptr;
    int memfd = -1;
    const uchar *pixels = nullptr;
    QByteArray buffer;
    bool ready = false, busy = false;
    Job job;
    QTimer deadline;
    int failuresInRow = 0;
};

RowRenderer::RowRenderer(QObject *parent, int processes)
    : QObject(parent), m_program(DefaultProgram()), m_deadlineMs(kDeadlineMs),
      m_pictures(4096, kPictureBytes)
{
    processes = processCount(processes);
    for (int i = 0; i < processes; ++i) {
        auto w = std::make_unique<Worker>();
        w->deadline.setSingleShot(true);
        Worker *raw = w.get();
        connect(&w->deadline, &QTimer::timeout, this, [this, raw] {
            // Hung, or never ready: killed; the face it drew failed.
            drop(*raw);
            if (raw->busy)
                finish(*raw, nullptr, QStringLiteral("timeout"));
            else
                ++raw->failuresInRow;
            start(*raw);
        });
        m_workers.push_back(std::move(w));
        start(*m_workers.back());
    }
}

RowRenderer::~RowRenderer()
{
    // Each ends at the end of its input; one still busy is killed.
    for (auto &w : m_workers) {
        if (!w->proc)
            continue;
        w->proc->disconnect(this);
        w->proc->closeWriteChannel();
        if (w->busy)
            w->proc->kill();
    }
    for (auto &w : m_workers) {
        if (w->proc && !w->proc->waitForFinished(200)) {
            w->proc->kill();
            w->proc->waitForFinished(1000);
        }
        delete w->proc;
        if (w->pixels)
            munmap(const_cast<uchar *>(w->pixels), size_t(kRenderImageBytes));
        if (w->memfd >= 0)
            close(w->memfd);
    }
}

QString RowRenderer::DefaultProgram()
{
#ifdef GLYPHORA_RENDER_BUILD
    return HelperProgram(QStringLiteral("glyphora-render"), QStringLiteral(GLYPHORA_RENDER_BUILD));
#else
    return HelperProgram(QStringLiteral("glyphora-render"), {});
#endif
}

void RowRenderer::setProgram(const QString &path, const QStringList &arguments)
{
    m_program = path;
    m_arguments = arguments;
    for (auto &w : m_workers) {
        drop(*w);
        if (w->busy)
            finish(*w, nullptr, QStringLiteral("crash"));
        w->failuresInRow = 0;
        start(*w);
    }
}

QString RowRenderer::FaceKey(const QString &family, int style)
{
    return family + QChar(u'\x1f') + QChar(u'0' + (style & 3));
}

const RowRenderer::Picture *RowRenderer::picture(const QString &key) const
{
    const auto *p = m_pictures.find(key);
    return p ? p->get() : nullptr;
}

bool RowRenderer::failed(const QString &family, int style) const
{
    return m_failed.contains(FaceKey(family, style));
}

std::optional<bool> RowRenderer::shown(const QString &family, int style) const
{
    const QString key = FaceKey(family, style);
    if (m_failed.contains(key))
        return false;
    if (m_drawnFaces.contains(key))
        return true;
    return std::nullopt;
}

std::optional<DrawnFace> RowRenderer::drawnFace(const QString &family, int style) const
{
    const QString key = FaceKey(family, style);
    const auto it = m_drawnFaces.constFind(key);
    if (m_failed.contains(key) || it == m_drawnFaces.cend() || it->file.isEmpty())
        return std::nullopt;
    DrawnFace face = *it;
    face.style = style & 3;
    return face;
}

bool RowRenderer::idle() const
{
    if (!m_queued.isEmpty())
        return false;
    return std::none_of(m_workers.begin(), m_workers.end(), [](const auto &w) { return w->busy; });
}

QList<qint64> RowRenderer::processIds() const
{
    QList<qint64> out;
    for (const auto &w : m_workers)
        if (w->proc && w->proc->processId() > 0)
            out << w->proc->processId();
    return out;
}

void RowRenderer::clear()
{
    m_pictures.clear();
    forgetQueued();
}

void RowRenderer::forgetQueued()
{
    m_queue.clear();
    m_queued.clear();
    m_frontRun = 0;
}

void RowRenderer::request(const QString &key, const RenderRequest &r, bool soon)
{
    const QString face = FaceKey(r.font.families().value(0), r.style);
    if (m_failed.contains(face))
        return;
    // Being drawn already: a paint while it is asks again.
    for (const auto &w : m_workers)
        if (w->busy && w->job.key == key && w->job.request.slice.contains(r.slice))
            return;
    // Painted again and again while it waits: put in front at most once for
    // each answer, by a second entry (the first is skipped once sent).
    auto queued = m_queued.find(key);
    if (queued != m_queued.end() && queued->slice == r.slice
        && (!soon || queued->frontAt == m_answers))
        return;
    m_queued.insert(key, Queued{r.slice, soon ? m_answers : ~quint64(0)});
    Job j{key, face, r};
    // Those asked for soon in one turn stay in the order asked: a paint asks
    // from the top.
    if (soon)
        m_queue.insert(m_queue.begin() + qsizetype(std::min(m_frontRun++, m_queue.size())), std::move(j));
    else
        m_queue.push_back(std::move(j));
    // From the event loop: a paint asks while it runs, and the answer must
    // not arrive inside it.
    if (!m_pumpPending) {
        m_pumpPending = true;
        QMetaObject::invokeMethod(this, &RowRenderer::pump, Qt::QueuedConnection);
    }
}

void RowRenderer::start(Worker &w)
{
    if (w.failuresInRow >= kGiveUpAfter) {
        if (!m_pumpPending) {
            m_pumpPending = true;
            QMetaObject::invokeMethod(this, &RowRenderer::pump, Qt::QueuedConnection);
        }
        return;
    }
    w.ready = false;
    w.buffer.clear();
    RendererProcess s{nullptr, w.memfd, w.pixels};
    if (!SpawnRenderer(s, this, m_program, m_arguments))
        return;
    w.memfd = s.memfd;
    w.pixels = s.pixels;
    w.proc = s.proc;
    Worker *raw = &w;
    connect(w.proc, &QProcess::readyReadStandardOutput, this, [this, raw] { onOutput(*raw); });
    connect(w.proc, &QProcess::finished, this, [this, raw] { onGone(*raw); });
    connect(w.proc, &QProcess::errorOccurred, this, [this, raw](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            onGone(*raw);
    });
    w.deadline.start(kStartMs);
    // Started before anyone listened: a start that failed at once is told now.
    if (w.proc->state() == QProcess::NotRunning)
        QTimer::singleShot(0, this, [this, raw] { onGone(*raw); });
}

void RowRenderer::pump()
{
    m_pumpPending = false;
    m_frontRun = 0;
    // No renderer can be started here: every face waiting fails, and the
    // rows keep their names in the list's own font.
    if (std::all_of(m_workers.begin(), m_workers.end(),
                    [](const auto &w) { return !w->proc && w->failuresInRow >= kGiveUpAfter; })) {
        QSet<QString> families;
        for (const Job &j : m_queue) {
            m_failed.insert(j.face);
            families.insert(j.request.font.families().value(0));
        }
        m_queue.clear();
        m_queued.clear();
        for (const QString &f : families)
            emit drawn(f);
        return;
    }
    for (auto &w : m_workers) {
        if (!w->proc || !w->ready || w->busy)
            continue;
        // Entries asked for again with another slice, or whose face failed
        // meanwhile, are left over.
        while (!m_queue.empty()) {
            Job j = std::move(m_queue.front());
            m_queue.pop_front();
            auto queued = m_queued.find(j.key);
            if (queued == m_queued.end() || queued->slice != j.request.slice)
                continue;
            m_queued.erase(queued);
            if (m_failed.contains(j.face))
                continue;
            j.request.id = m_nextId++;
            w->job = std::move(j);
            w->busy = true;
            const QByteArray line = EncodeRequest(w->job.request);
            w->deadline.start(m_deadlineMs);
            w->proc->write(line);
            break;
        }
    }
}

void RowRenderer::onOutput(Worker &w)
{
    if (!w.proc)
        return;
    w.buffer += w.proc->readAllStandardOutput();
    qsizetype nl;
    while (w.proc && (nl = w.buffer.indexOf('\n')) >= 0) {
        const QByteArray line = w.buffer.left(nl);
        w.buffer.remove(0, nl + 1);
        if (!w.ready) {
            if (line == "ready") {
                w.ready = true;
                w.deadline.stop();
                if (!m_pumpPending) {
                    m_pumpPending = true;
                    QMetaObject::invokeMethod(this, &RowRenderer::pump, Qt::QueuedConnection);
                }
            }
            continue;
        }
        const auto a = DecodeAnswer(line);
        if (!w.busy)
            continue;
        if (!a || a->id != w.job.request.id) {
            // Nonsense from a renderer: it goes, and the face with it.
            drop(w);
            finish(w, nullptr, QStringLiteral("garbled"));
            start(w);
            return;
        }
        w.failuresInRow = 0;
        finish(w, &*a, a->failure);
    }
}

void RowRenderer::onGone(Worker &w)
{
    // Crashed, ended or never started: whatever it was drawing failed.
    const bool wasReady = w.ready;
    drop(w);
    if (w.busy)
        finish(w, nullptr, QStringLiteral("crash"));
    if (!wasReady)
        ++w.failuresInRow;
    // Started anew from the event loop, never inside QProcess's own signal.
    QTimer::singleShot(0, this, [this, raw = &w] {
        if (!raw->proc)
            start(*raw);
    });
}

void RowRenderer::drop(Worker &w)
{
    w.deadline.stop();
    w.ready = false;
    if (!w.proc)
        return;
    KillAndReap(std::exchange(w.proc, nullptr));
}

void RowRenderer::finish(Worker &w, const RenderAnswer *answer, const QString &failure)
{
    w.deadline.stop();
    w.busy = false;
    ++m_answers;
    const QString family = w.job.request.font.families().value(0);
    // A picture too large for the shared memory is no fault of the face.
    if (!failure.isEmpty() && failure != QLatin1String("large")) {
        m_failed.insert(w.job.face);
    } else {
        auto pic = std::make_shared<Picture>();
        pic->slice = w.job.request.slice;
        if (answer && failure.isEmpty() && w.pixels) {
            const QImage shared(w.pixels, answer->width, answer->height, answer->width * 4,
                                QImage::Format_ARGB32_Premultiplied);
            // Ink alone, a quarter of the memory, unless the face has colours.
            if (answer->colour) {
                pic->colours = shared.copy();
                pic->image = QImage(w.pixels + qint64(answer->width) * answer->height * 4, answer->width,
                                    answer->height, InkBytesPerLine(answer->width), QImage::Format_Alpha8)
                                 .copy();
                pic->colours.setDevicePixelRatio(w.job.request.devicePixelRatio);
            } else {
                pic->image = shared.convertToFormat(QImage::Format_Alpha8);
            }
            pic->image.setDevicePixelRatio(w.job.request.devicePixelRatio);
            pic->nameDrawn = answer->nameDrawn;
            pic->colour = answer->colour;
            pic->nameWidth = answer->nameWidth;
            pic->sampleWidth = answer->sampleWidth;
        }
        m_pictures.put(w.job.key, pic, pic->image.sizeInBytes() + pic->colours.sizeInBytes() + 256);
        // A picture too large to send names no face: the one seen before stays.
        DrawnFace &face = m_drawnFaces[w.job.face];
        if (answer && !answer->face.file.isEmpty())
            face = answer->face;
    }
    emit drawn(family);
    if (!m_pumpPending) {
        m_pumpPending = true;
        QMetaObject::invokeMethod(this, &RowRenderer::pump, Qt::QueuedConnection);
    }
}

} // namespace glyphora
