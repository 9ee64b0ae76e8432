#pragma once
// Stand-ins for gucharmap and xdg-open: folders to put first on PATH whose
// programs record each call's arguments (standin/record), and the reading back.

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

namespace glyphora::test {

class StandIns
{
public:
    // programs: the names to stand in for, e.g. {"gucharmap", "xdg-open"}.
    explicit StandIns(const QStringList &programs)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        QDir(m_dir.path()).mkpath(QStringLiteral("record"));
        for (const QString &p : programs)
            QFile::link(QStringLiteral(GLYPHORA_DESKTOP_TESTS "/standin/record"), binDir() + u'/' + p);
    }
    bool ok() const { return m_dir.isValid(); }
    QString binDir() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString recordDir() const { return m_dir.filePath(QStringLiteral("record")); }
    // PATH with only the stand-ins: the real programs are out of reach.
    QByteArray path() const { return binDir().toLocal8Bit(); }

    // Each finished call of program, oldest first, as its argument list.
    QList<QStringList> calls(const QString &program) const
    {
        QDir d(recordDir());
        QStringList files = d.entryList({program + QStringLiteral(".*")}, QDir::Files, QDir::Name);
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const QString &f) { return f.endsWith(QLatin1String(".part")); }),
                    files.end());
        QList<QStringList> out;
        for (const QString &f : files) {
            QFile file(d.filePath(f));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QStringList args;
            const QList<QByteArray> parts = file.readAll().split('\0');
            for (qsizetype i = 0; i + 1 < parts.size(); ++i) // the last part follows the final NUL
                args << QString::fromUtf8(parts[i]);
            out << args;
        }
        return out;
    }
    void clear() const
    {
        QDir d(recordDir());
        for (const QString &f : d.entryList(QDir::Files))
            d.remove(f);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace glyphora::test
