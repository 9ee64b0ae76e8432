#include "catalogue/render/helperprogram.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStringList>

#include <cstdio>

namespace glyphora {

QString HelperProgram(const QString &name, const QString &buildPath)
{
    const QString here = QCoreApplication::applicationDirPath();
    QStringList candidates = {here + QStringLiteral("/" GLYPHORA_LIBEXEC_FROM_BIN "/") + name};
    if (!buildPath.isEmpty())
        candidates << buildPath;
    for (const QString &c : candidates)
        if (QFileInfo(c).isExecutable())
            return QFileInfo(c).canonicalFilePath();
    // Asked again for every helper started anew; said once.
    static QSet<QString> told;
    if (!told.contains(name)) {
        told.insert(name);
        std::fprintf(stderr, "glyphora: %s not found; looked for %s\n", qPrintable(name),
                     qPrintable(candidates.join(QStringLiteral(" and "))));
    }
    return candidates.front();
}

void KillAndReap(QProcess *helper)
{
    helper->disconnect();
    if (helper->state() == QProcess::NotRunning) {
        helper->deleteLater();
        return;
    }
    QObject::connect(helper, &QProcess::finished, helper, &QObject::deleteLater);
    helper->kill();
}

} // namespace glyphora
