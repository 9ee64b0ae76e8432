#include "catalogue/render/facevetter.h"

#include "catalogue/render/facevetting.h"
#include "catalogue/render/vetprotocol.h"
#include "catalogue/render/helperprogram.h"
#include "catalogue/render/slowdown.h"

#include <QCoreApplication>
#include <QProcess>

#include <utility>

namespace glyphora {

namespace {

constexpr int kDeadlineMs = 2000 * kSanitizerSlowdown;
// A helper that dies this often without one answer cannot be started here.
constexpr int kGiveUpAfter = 5;

std::u32string ucs4(const QString &s)
{
    const QList<uint> v = s.toUcs4();
    return std::u32string(v.begin(), v.end());
}

std::vector<int> sizes(const QList<int> &l)
{
    return std::vector<int>(l.begin(), l.end());
}

} // namespace

FaceVetter::FaceVetter(QObject *parent)
    : QObject(parent), m_helper(DefaultHelper()), m_deadlineMs(kDeadlineMs)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_busy)
            return;
        dropHelper();
        finish({false, false, 0, 0, QStringLiteral("timeout"), {}});
    });
}

FaceVetter::~FaceVetter()
{
    // At the end of the run: the helper ends at the end of its input; one
    // still busy is killed. Either is gone at once.
    if (m_proc && m_proc->state() != QProcess::NotRunning) {
        m_proc->disconnect(this);
        m_proc->closeWriteChannel();
        if (!m_proc->waitForFinished(m_busy ? 0 : 200)) {
            m_proc->kill();
            m_proc->waitForFinished(1000);
        }
    }
}

QString FaceVetter::DefaultHelper()
{
#ifdef GLYPHORA_FACEVET_BUILD
    return HelperProgram(QStringLiteral("glyphora-facevet"), QStringLiteral(GLYPHORA_FACEVET_BUILD));
#else
    return HelperProgram(QStringLiteral("glyphora-facevet"), {});
#endif
}

QString FaceVetter::Key(const QString &family, int style)
{
    return family + QChar(u'\x1f') + QChar(u'0' + (style & 3));
}

const FaceVetter::Verdict *FaceVetter::verdict(const QString &family, int style) const
{
    auto it = m_verdicts.constFind(Key(family, style));
    return it == m_verdicts.cend() ? nullptr : &*it;
}

void FaceVetter::request(const QString &family, const QString &name, const QString &sample, bool soon,
                         int style)
{
    const QString key = Key(family, style);
    if (m_verdicts.contains(key) || (m_busy && m_current.key == key))
        return;
    auto queued = m_queued.find(key);
    if (queued != m_queued.end()) {
        // Painted now: ahead of the ones only warmed, by a second entry in
        // front (the first is skipped once answered), at most once for each
        // answer, whatever the number of paints meanwhile.
        if (!soon || *queued == m_answers)
            return;
        *queued = m_answers;
    } else {
        m_queued.insert(key, soon ? m_answers : ~quint64(0));
    }
    const Job j{m_nextId++, family, name, sample, style & 3, key};
    if (soon)
        m_queue.push_front(j);
    else
        m_queue.push_back(j);
    // From the event loop: a paint asks while it runs, and the answer must
    // not arrive inside it.
    if (!m_pumpPending) {
        m_pumpPending = true;
        QMetaObject::invokeMethod(this, &FaceVetter::pump, Qt::QueuedConnection);
    }
}

void FaceVetter::setSizes(QList<int> render, QList<int> outline)
{
    if (render == m_renderSizes && outline == m_outlineSizes)
        return;
    m_renderSizes = std::move(render);
    m_outlineSizes = std::move(outline);
    clear();
}

void FaceVetter::clear()
{
    m_verdicts.clear();
    m_withLetters.clear();
    m_queue.clear();
    m_queued.clear();
    if (m_busy) {
        dropHelper();
        m_busy = false;
    }
}

void FaceVetter::pump()
{
    m_pumpPending = false;
    // Entries for families answered meanwhile are left over from moves.
    while (!m_queue.empty() && !m_queued.contains(m_queue.front().key))
        m_queue.pop_front();
    if (m_busy || m_queue.empty())
        return;
    m_current = m_queue.front();
    m_queue.pop_front();
    m_queued.remove(m_current.key);
    if (m_failuresInRow >= kGiveUpAfter) {
        m_busy = true;
        finish({false, false, 0, 0, QStringLiteral("nohelper"), {}});
        return;
    }
    m_busy = true;
    if (!m_proc) {
        m_proc = new QProcess(this);
        m_proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(m_proc, &QProcess::readyReadStandardOutput, this, &FaceVetter::onOutput);
        connect(m_proc, &QProcess::finished, this, &FaceVetter::onHelperGone);
        connect(m_proc, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                onHelperGone();
        });
        m_buffer.clear();
        m_proc->start(m_helper, {});
        if (!m_proc)
            return; // could not start, and already answered
    }
    VetQuery q;
    q.family = m_current.family.toStdString();
    q.name = ucs4(m_current.name);
    q.sample = ucs4(m_current.sample);
    q.renderSizes = sizes(m_renderSizes);
    q.outlineSizes = sizes(m_outlineSizes);
    q.style = m_current.style;
    if (m_candidates) {
        if (std::optional<std::vector<VetCandidate>> faces = m_candidates(m_current.family);
            faces && !faces->empty() && faces->size() <= kMaxVetCandidates) {
            q.listed = true;
            q.candidates = std::move(*faces);
        }
    }
    const std::string line = EncodeQuery(m_current.id, q);
    m_deadline.start(m_deadlineMs);
    m_proc->write(line.data(), qint64(line.size()));
}

void FaceVetter::onOutput()
{
    if (!m_proc)
        return;
    m_buffer += m_proc->readAllStandardOutput();
    qsizetype nl;
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        const std::string line = m_buffer.left(nl).toStdString();
        m_buffer.remove(0, nl + 1);
        uint64_t id = 0;
        VetVerdict v;
        if (!DecodeVerdict(line, id, v) || !m_busy || id != m_current.id)
            continue;
        m_failuresInRow = 0;
        finish({v.good, v.nameInFace, v.strike, v.micros, QString::fromStdString(v.reason), std::move(v.letters)});
    }
}

void FaceVetter::onHelperGone()
{
    // Crashed, ended or never started: whatever it was checking failed.
    dropHelper();
    if (m_busy) {
        ++m_failuresInRow;
        finish({false, false, 0, 0, QStringLiteral("crash"), {}});
    }
}

void FaceVetter::dropHelper()
{
    if (!m_proc)
        return;
    KillAndReap(std::exchange(m_proc, nullptr));
}

void FaceVetter::finish(const Verdict &v)
{
    m_deadline.stop();
    m_busy = false;
    m_verdicts.insert(m_current.key, v);
    // The list reads a face's letters when it first draws the face's name;
    // kept for every family checked, they would grow with the catalogue.
    constexpr size_t kLettersKept = 1024;
    if (!v.letters.empty())
        m_withLetters.push_back(m_current.key);
    while (m_withLetters.size() > kLettersKept) {
        if (auto old = m_verdicts.find(m_withLetters.front()); old != m_verdicts.end())
            std::vector<FaceLetters>().swap(old->letters);
        m_withLetters.pop_front();
    }
    ++m_answers;
    emit decided(m_current.family);
    if (!m_pumpPending) {
        m_pumpPending = true;
        QMetaObject::invokeMethod(this, &FaceVetter::pump, Qt::QueuedConnection);
    }
}

} // namespace glyphora
