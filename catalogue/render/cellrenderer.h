#pragma once
// The renderer process (glyphora-render) the built-in character table asks
// for its face's characters and the pictures of its cells, so that the
// window never opens the face. One process a table, one request at a time,
// in the order asked. A renderer that crashes, runs past the deadline or
// its budget, or answers nonsense fails the table for good: the face is the
// one it cannot show.

#include "catalogue/render/cellprotocol.h"
#include "catalogue/render/rendererprocess.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <deque>

namespace glyphora {

class CellRenderer : public QObject
{
    Q_OBJECT
public:
    explicit CellRenderer(QObject *parent = nullptr);
    ~CellRenderer() override;

    // Each returns the id its answer comes with.
    quint64 list(CharsRequest r);
    quint64 draw(CellsRequest r);
    // What is asked and not yet sent goes.
    void forgetQueued();
    bool failed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    qint64 processId() const;

signals:
    void listed(const glyphora::CharsAnswer &a);
    // ink: Alpha8, colours: the face's own or none; both at the request's ratio.
    void drawn(quint64 id, const QImage &ink, const QImage &colours);
    void failedNow(const QString &why);

private:
    void send(QByteArray line);
    void pump();
    void onOutput();
    void fail(const QString &why);

    RendererProcess m_process;
    QByteArray m_buffer;
    bool m_ready = false;
    QByteArray m_sent; // the request waiting for its answer
    double m_sentRatio = 1;
    std::deque<std::pair<QByteArray, double>> m_queue;
    QTimer m_deadline;
    QString m_failure;
    quint64 m_nextId = 1;
};

} // namespace glyphora
