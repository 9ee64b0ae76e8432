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
    // The build tree's helpers only for programs run from inside it: a copy
    // taken elsewhere must not pass for an installed program.
    const QString root = QStringLiteral(GLYPHORA_BUILD_ROOT "/");
    if (!buildPath.isEmpty() && (here + u'/').startsWith(root))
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
