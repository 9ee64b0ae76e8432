// InstalledFamilies on the machine's own fonts: for every family the list
// shows, spelt as installed and otherwise, for the generic names and for
// names no font has, upright and italic, the family it resolves a request to
// is the family Qt draws that request with.

#include "catalogue/fonttable.h"
#include "catalogue/fontlayer/installedfamily.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>

#include <fontconfig/fontconfig.h>

using namespace glyphora;

class TestInstalledSet : public QObject
{
    Q_OBJECT

private slots:
    void asQtResolvesEveryName()
    {
        const QStringList installed = ScreenFontNames(FcConfigGetCurrent());
        QVERIFY2(installed.size() > 100, "too few fonts installed to judge by");
        QList<QStringList> asked;
        for (const QString &family : installed)
            asked << QStringList{family} << QStringList{family.toUpper()};
        for (const char *name : {"Sans Serif", "Serif", "Monospace", "Sans", "Mono", "System-ui", "MS Sans Serif",
                                 "Keine solche Schrift", ""})
            asked << QStringList{QString::fromLatin1(name)};
        // As the window asks: a name the machine lacks before the desktop's.
        asked << QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")}
              << QStringList{QStringLiteral("Keine solche Schrift"), installed.value(installed.size() / 2)};
        InstalledFamilies families(FcConfigGetCurrent());
        QStringList wrong;
        int resolved = 0;
        for (const QStringList &names : std::as_const(asked)) {
            for (bool italic : {false, true}) {
                QFont font(names.value(0));
                font.setFamilies(names);
                font.setItalic(italic);
                font.setPointSize(10);
                const QString qt = WithoutFoundry(QFontInfo(font).family());
                const QString ours = families.family(names, font.style());
                resolved += !ours.isEmpty();
                // Unresolved, the request stays as it was.
                const QString drawn = WithoutFoundry(QFontInfo(families.withInstalledFamily(font)).family());
                if ((ours.isEmpty() ? drawn : ours) != qt || drawn != qt)
                    wrong << QStringLiteral("%1%2: %3 (drawn %4), Qt draws %5")
                                 .arg(names.join(u','), italic ? QStringLiteral(" italic") : QString(), ours, drawn,
                                      qt);
            }
        }
        for (const QString &w : std::as_const(wrong))
            qInfo("%s", qPrintable(w));
        qInfo("%lld requests, %d resolved, %lld differ from Qt", qlonglong(asked.size() * 2), resolved,
              qlonglong(wrong.size()));
        QVERIFY(resolved >= 4 * installed.size());
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) + QStringLiteral(" differ, first: ")
                                             + wrong.value(0)));
    }
};

QTEST_MAIN(TestInstalledSet)
#include "tst_installedset.moc"
