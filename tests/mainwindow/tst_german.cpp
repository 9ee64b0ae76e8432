// Qt's own texts are German under any locale: the line edits' context menu
// and the standard buttons.

#include "mainwindow/startup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

class TestGerman : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other slots; if it fails, QtTest runs none of them, so a missing translation
    // is reported once and by its cause.
    void initTestCase()
    {
        QVERIFY2(glyphora::InstallQtGerman(*qApp),
                 "Qt's German translation is missing (Debian: qt6-translations-l10n)");
    }

    void lineEditMenu()
    {
        QLineEdit edit(QStringLiteral("Text"));
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        // Qt puts the shortcut behind a tab in the same text; only the part before it is compared.
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                texts << a->text().section(u'\t', 0, 0);
        // Finds entries left in English; the two checks after the loop prove that German took
        // their place.
        for (const char *english : {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"})
            QVERIFY2(!texts.contains(QString::fromLatin1(english)), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("&Rückgängig")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("Alles auswählen")), qPrintable(texts.join(u'|')));
    }

    void standardButtons()
    {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    }
};

// Written out instead of QTEST_MAIN because the environment has to be set before QApplication is
// built.
int main(int argc, char **argv)
{
    // An English session: the German must not depend on it.
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LANGUAGE", "en");
    QApplication app(argc, argv);
    TestGerman t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_german.moc"
