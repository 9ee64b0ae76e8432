#pragma once
// Qt finds a font by walking every installed family, and for a name that is
// not installed (a generic alias such as "Sans Serif", or a family the
// machine lacks) it walks them again for each substitute fontconfig offers:
// with 10,000 fonts the desktop's "Sans Serif" took half a second to resolve.
// Fonts named by their installed family resolve in one walk.

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <future>
#include <mutex>

struct _FcConfig;

namespace glyphora {

// The installed families of one fontconfig configuration, as Qt would find
// them. Safe to ask from several threads.
class InstalledFamilies
{
public:
    // installed: referenced while this lives; nullptr takes fontconfig's
    // current one.
    explicit InstalledFamilies(_FcConfig *installed);
    ~InstalledFamilies();
    InstalledFamilies(const InstalledFamilies &) = delete;
    InstalledFamilies &operator=(const InstalledFamilies &) = delete;

    _FcConfig *config() const { return m_config; }

    // The installed family Qt would draw families (in order of preference)
    // with: the first that is installed, otherwise the family fontconfig
    // chooses for the first. Empty when fontconfig offers none at all.
    QString family(const QStringList &families, QFont::Style style = QFont::StyleNormal);

    // font with its families replaced by the one installed family it resolves to.
    QFont withInstalledFamily(QFont font);

private:
    // Each family name of the match, with the family Qt files the match
    // under when asked by that name.
    struct Name {
        QString name, filed;
    };
    QList<Name> matchedNames(const QString &family, QFont::Style style);

    _FcConfig *m_config;
    std::mutex m_lock;
    // A full match costs 15 ms with 10,000 fonts, and start-up asks for the
    // same few names several times (from two threads): each is matched once.
    QHash<QString, std::shared_future<QList<Name>>> m_known;
};

} // namespace glyphora
