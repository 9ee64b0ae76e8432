#pragma once
// The renderer processes (glyphora-render) that draw the list's rows in their
// own faces, so that the window never opens one. Two are started with the
// list; each draws one row at a time into shared memory, and the window keeps
// the pictures of the rows drawn last. A renderer that crashes, runs past the
// deadline or answers nonsense is killed and replaced, and the face it was
// drawing is failed for the run: its rows show their names in the list's own
// font.

#include "catalogue/render/facecache.h"
#include "catalogue/render/renderprotocol.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace glyphora {

class RowRenderer : public QObject
{
    Q_OBJECT
public:
    struct Picture {
        QImage image;        // the ink (Alpha8), device pixels at the request's ratio
        QImage colours;      // a colour face's own colours, or none
        QRectF slice;        // the part of the row it shows, logical pixels
        bool nameDrawn = false, colour = false;
        double nameWidth = 0, sampleWidth = 0;
    };

    // processes 0: two.
    explicit RowRenderer(QObject *parent = nullptr, int processes = 0);
    ~RowRenderer() override;

    // The picture last drawn for a row's content (key), whatever its slice.
    const Picture *picture(const QString &key) const;
    // Whether the face of family in style (1 bold, 2 italic) failed this run.
    bool failed(const QString &family, int style) const;
    // Whether a row in the face has been drawn (true) or the face failed
    // (false); nullopt before either.
    std::optional<bool> shown(const QString &family, int style = 0) const;
    // The face a row of family in style was last drawn in; nullopt before
    // one was, or when the face failed.
    std::optional<DrawnFace> drawnFace(const QString &family, int style) const;
    // Asks for the row's picture; soon: ahead of the rows only warmed.
    void request(const QString &key, const RenderRequest &r, bool soon);
    bool idle() const;
    // Pictures go (sizes or the list's font changed); failed faces stay.
    void clear();
    // What is asked and not yet sent goes: the rows changed size or style.
    void forgetQueued();
    QList<qint64> processIds() const;
    QString program() const { return m_program; }
    // The renderers are restarted as path with arguments.
    void setProgram(const QString &path, const QStringList &arguments = {});
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }

    // glyphora-render in the program's libexec folder, or in the build tree.
    static QString DefaultProgram();

signals:
    // A picture arrived, or the face failed.
    void drawn(const QString &family);

private:
    struct Job {
        QString key, face;
        RenderRequest request;
    };
    struct Worker;
    static QString FaceKey(const QString &family, int style);
    void pump();
    void start(Worker &w);
    void onOutput(Worker &w);
    void onGone(Worker &w);
    void drop(Worker &w);
    void finish(Worker &w, const RenderAnswer *answer, const QString &failure);

    QString m_program;
    QStringList m_arguments;
    int m_deadlineMs;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::deque<Job> m_queue;
    size_t m_frontRun = 0; // asked for soon since the last pump
    struct Queued {
        QRectF slice;      // the slice asked for
        quint64 frontAt;   // the answer count when last put in front
    };
    QHash<QString, Queued> m_queued;
    quint64 m_answers = 0;
    QSet<QString> m_failed;
    QHash<QString, DrawnFace> m_drawnFaces;
    mutable RecentCache<QString, std::shared_ptr<Picture>> m_pictures;
    quint64 m_nextId = 1;
    bool m_pumpPending = false;
};

} // namespace glyphora
