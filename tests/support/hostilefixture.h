#pragma once
// The fonts that take font programs down, written at test time by
// tests/support/hostilefonts.py: one folder per kind, each with a fonts.conf
// that lists it beside DejaVu.

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace glyphora::test {

struct HostileFont {
    QString kind, fontsConf, family; // family: its first 80 characters
    QString file;                    // the font file; empty for the system's own
};

class HostileFonts
{
public:
    explicit HostileFonts(const QStringList &kinds)
    {
        QProcess py;
        // Debian's interpreter: it is the one python3-fonttools is installed for.
        py.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(GLYPHORA_TEST_SUPPORT "/hostilefonts.py"), m_dir.path()} + kinds);
        if (!py.waitForFinished(120000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0) {
            m_error = QStringLiteral("hostilefonts.py failed: ") + QString::fromLocal8Bit(py.readAllStandardError());
            return;
        }
        for (const QByteArray &line : py.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() != 3)
                continue;
            HostileFont h{QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]), {}};
            const QFileInfoList files = QDir(m_dir.filePath(h.kind + QStringLiteral("/fonts"))).entryInfoList(QDir::Files);
            if (!files.isEmpty())
                h.file = files.front().absoluteFilePath();
            m_fonts.insert(h.kind, h);
        }
        m_ok = m_fonts.size() == kinds.size();
        if (!m_ok)
            m_error = QStringLiteral("hostilefonts.py wrote %1 of %2 kinds").arg(m_fonts.size()).arg(kinds.size());
    }
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    HostileFont operator[](const QString &kind) const { return m_fonts.value(kind); }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QHash<QString, HostileFont> m_fonts;
    QString m_error;
    bool m_ok = false;
};

// The colour-bitmap kinds need this file.
inline const QString kNotoColorEmoji = QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");

} // namespace glyphora::test
