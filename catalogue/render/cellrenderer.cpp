/*
 * Talks to one renderer process over its standard input and output and hands its answers on as
 * signals. list and draw number a request and queue it; pump writes the next one once the process
 * has said "ready" and no answer is due; onOutput matches the answer to m_sent, emits it and pumps
 * again. Pictures come through shared memory that the next request may overwrite, so they are
 * copied before they are emitted. Failures go through fail, which ends the process for good.
 */
#include "catalogue/render/cellrenderer.h"

#include "catalogue/render/helperprogram.h"
#include "catalogue/render/renderprotocol.h"
#include "catalogue/render/rowrenderer.h"
#include "catalogue/render/slowdown.h"

#include <QProcess>

#include <sys/mman.h>
#include <unistd.h>

namespace glyphora {

namespace {

constexpr int kDeadlineMs = 2000 * kSanitizerSlowdown;
// Reading the index of the installed fonts, once.
constexpr int kStartMs = 60000 * kSanitizerSlowdown;

} // namespace

CellRenderer::CellRenderer(QObject *parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { fail(QStringLiteral("timeout")); });
    if (!SpawnRenderer(m_process, this, RowRenderer::DefaultProgram(), {})) {
        // From the event loop: nobody listens yet.
        QTimer::singleShot(0, this, [this] { fail(QStringLiteral("memory")); });
        return;
    }
    connect(m_process.proc, &QProcess::readyReadStandardOutput, this, &CellRenderer::onOutput);
    connect(m_process.proc, &QProcess::finished, this, [this] { fail(QStringLiteral("crash")); });
    connect(m_process.proc, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            fail(QStringLiteral("start"));
    });
    m_deadline.start(kStartMs);
}

CellRenderer::~CellRenderer()
{
    // disconnect comes first so that the process ending here is not reported as a crash. Closing
    // its input lets an idle renderer finish by itself; one still busy with a request is killed
    // without that wait.
    if (QProcess *proc = m_process.proc) {
        proc->disconnect(this);
        proc->closeWriteChannel();
        if (!m_sent.isEmpty() || !proc->waitForFinished(200))
            proc->kill();
        proc->waitForFinished(1000);
        delete proc;
    }
    if (m_process.pixels)
        munmap(const_cast<uchar *>(m_process.pixels), size_t(kRenderImageBytes));
    if (m_process.memfd >= 0)
        close(m_process.memfd);
}

qint64 CellRenderer::processId() const
{
    return m_process.proc ? m_process.proc->processId() : 0;
}

quint64 CellRenderer::list(CharsRequest r)
{
    r.id = m_nextId++;
    // A list has no picture, so its ratio is only there to fill the pair.
    m_queue.emplace_back(EncodeChars(r), 1.0);
    pump();
    return r.id;
}

quint64 CellRenderer::draw(CellsRequest r)
{
    r.id = m_nextId++;
    m_queue.emplace_back(EncodeCells(r), r.devicePixelRatio);
    pump();
    return r.id;
}

void CellRenderer::forgetQueued()
{
    m_queue.clear();
}

void CellRenderer::pump()
{
    // m_sent doubles as the busy flag: an encoded request is never empty, so an empty m_sent means
    // that no answer is due.
    if (failed() || !m_ready || !m_sent.isEmpty() || m_queue.empty() || !m_process.proc)
        return;
    std::tie(m_sent, m_sentRatio) = m_queue.front();
    m_queue.pop_front();
    m_deadline.start(kDeadlineMs);
    m_process.proc->write(m_sent);
}

void CellRenderer::onOutput()
{
    if (!m_process.proc)
        return;
    m_buffer += m_process.proc->readAllStandardOutput();
    qsizetype nl;
    while (!failed() && (nl = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(nl);
        m_buffer.remove(0, nl + 1);
        if (!m_ready) {
            m_ready = line == "ready";
            if (m_ready)
                m_deadline.stop();
            continue;
        }
        // Emptied before the signals go out, so that a slot calling list or draw can have its
        // request sent at once.
        const QByteArray sent = std::exchange(m_sent, {});
        m_deadline.stop();
        const quint64 id = sent.split('\t').value(1).toULongLong();
        if (sent.startsWith("chars\t")) {
            const auto a = DecodeListed(line);
            if (!a || a->id != id)
                return fail(QStringLiteral("garbled"));
            if (!a->failure.isEmpty())
                return fail(a->failure);
            emit listed(*a);
        } else {
            const auto a = DecodeCellsDrawn(line);
            if (!a || a->id != id)
                return fail(QStringLiteral("garbled"));
            if (!a->failure.isEmpty())
                return fail(a->failure);
            const QImage shared(m_process.pixels, a->width, a->height, a->width * 4,
                                QImage::Format_ARGB32_Premultiplied);
            QImage ink, colours;
            if (a->colour) {
                colours = shared.copy();
                // The ink plane follows the colours, which take four bytes a pixel: for 640 by 80
                // pixels it starts at byte 204800.
                ink = QImage(m_process.pixels + qint64(a->width) * a->height * 4, a->width, a->height,
                             InkBytesPerLine(a->width), QImage::Format_Alpha8)
                          .copy();
                colours.setDevicePixelRatio(m_sentRatio);
            } else {
                ink = shared.convertToFormat(QImage::Format_Alpha8);
            }
            ink.setDevicePixelRatio(m_sentRatio);
            emit drawn(id, ink, colours);
        }
    }
    pump();
}

void CellRenderer::fail(const QString &why)
{
    if (failed())
        return;
    // Set before the process is killed, so that any signal the kill causes finds failed() true and
    // is dropped: listeners hear one reason, the first.
    m_failure = why;
    m_deadline.stop();
    m_queue.clear();
    if (m_process.proc)
        KillAndReap(std::exchange(m_process.proc, nullptr));
    emit failedNow(why);
}

} // namespace glyphora
