#include "catalogue/render/drawnface.h"

#include "catalogue/render/helperprogram.h"
#include "catalogue/render/slowdown.h"

#include <QProcess>

namespace glyphora {

namespace {

// Told to end by the end of its questions; killed if it does not at once.
// Reaped here: the asker may go when no event loop is left to reap it.
void end(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    process->closeWriteChannel();
    if (!process->waitForFinished(500)) {
        process->kill();
        process->waitForFinished(2000);
    }
    process.reset();
}

} // namespace

DrawnFaces::DrawnFaces(QString program) : m_program(std::move(program))
{
    if (m_program.isEmpty()) {
#ifdef GLYPHORA_RENDER_BUILD
        m_program = HelperProgram(QStringLiteral("glyphora-render"), QStringLiteral(GLYPHORA_RENDER_BUILD));
#else
        m_program = HelperProgram(QStringLiteral("glyphora-render"), {});
#endif
    }
}

DrawnFaces::~DrawnFaces()
{
    end(m_process);
}

std::optional<DrawnFace> DrawnFaces::ask(const QString &family)
{
    // Reading every installed font comes first: seconds with 50,000.
    const int startMs = 20000 * kSanitizerSlowdown, answerMs = 3000 * kSanitizerSlowdown;
    if (!m_process) {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(m_program, {QStringLiteral("--faces")});
        if (!m_process->waitForStarted(startMs)) {
            end(m_process);
            return std::nullopt;
        }
    }
    m_process->write(family.toUtf8().toPercentEncoding() + '\n');
    std::optional<DrawnFace> face;
    bool first = true;
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running || !m_process->waitForReadyRead(first ? startMs : answerMs))
            break;
        first = false;
    }
    if (m_process->canReadLine())
        face = DecodeDrawnFace(m_process->readLine());
    if (!face)
        end(m_process);
    return face;
}

} // namespace glyphora
