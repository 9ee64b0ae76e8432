#pragma once
// Asks the helper process glyphora-facevet about the window's own faces (the
// list's font) before the window draws in them (catalogue/render/facevetting.h
// says what it checks), one family at a time; the rows' faces are checked by
// the renderer that draws them. The window never waits for it: an answer arrives as decided(); a
// helper that crashes or overruns the deadline is killed, the family counts
// as failed, and the next question starts a fresh helper. Verdicts are kept
// for the run, in memory only.

#include "catalogue/render/facevetting.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QProcess;

namespace glyphora {

class FaceVetter : public QObject
{
    Q_OBJECT
public:
    struct Verdict {
        bool good = false;
        bool nameInFace = false;
        int strike = 0;     // largest colour bitmap strike, pixels per em; 0: outlines
        long micros = 0;    // the helper's CPU time for it
        QString reason;     // why not good
        std::vector<FaceLetters> letters; // of the faces checked, as the helper read them
    };

    explicit FaceVetter(QObject *parent = nullptr);
    ~FaceVetter() override;

    // Styles: 1 bold, 2 italic; each is the face Qt picks for it.
    // The verdict on family in style, or nullptr while there is none yet.
    const Verdict *verdict(const QString &family, int style = 0) const;
    // Queues family for checking with the lines a row shows, unless it has a
    // verdict or is queued; soon: ahead of the queue (a row being painted).
    void request(const QString &family, const QString &name, const QString &sample, bool soon,
                 int style = 0);
    bool idle() const { return m_queued.isEmpty() && !m_busy; }

    // Pixel sizes glyphs are rendered at (the sizes faces load at) and drawn
    // as outlines at.
    void setSizes(QList<int> render, QList<int> outline);
    void setHelper(const QString &path) { m_helper = path; }
    QString helper() const { return m_helper; }
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    // Where the faces fontconfig lists under a family come from, sent with
    // each question so that the helper need not list them among all
    // installed fonts; nullopt: the helper lists them itself.
    using Candidates = std::function<std::optional<std::vector<VetCandidate>>(const QString &family)>;
    void setCandidates(Candidates source) { m_candidates = std::move(source); }
    void clear();

    // glyphora-facevet in the program's libexec folder, or in the build tree.
    static QString DefaultHelper();

signals:
    void decided(const QString &family);

private:
    struct Job {
        quint64 id = 0;
        QString family, name, sample;
        int style = 0;
        QString key;
    };
    static QString Key(const QString &family, int style);
    void pump();
    void finish(const Verdict &v);
    void onOutput();
    void onHelperGone();
    void dropHelper();

    QString m_helper;
    QProcess *m_proc = nullptr;
    QByteArray m_buffer;
    QHash<QString, Verdict> m_verdicts;
    std::deque<QString> m_withLetters; // verdicts that still hold letters, oldest first
    // Queued families, with the answer count when last put in front.
    QHash<QString, quint64> m_queued;
    std::deque<Job> m_queue;
    Job m_current;
    bool m_busy = false;
    quint64 m_nextId = 1;
    quint64 m_answers = 0;
    bool m_pumpPending = false;
    int m_failuresInRow = 0;
    int m_deadlineMs;
    QTimer m_deadline;
    QList<int> m_renderSizes{18, 64}, m_outlineSizes{12000};
    Candidates m_candidates;
};

} // namespace glyphora
