// What a Wayland compositor's registry says of a list of windows, read from
// its wire data: whole answers, answers cut at any byte, and data that is
// not the answer asked for.

#include "desktop/windowlist.h"

#include <QTest>

#include <cstring>

using glyphora::ReadRegistry;
using glyphora::RegistryRead;
using glyphora::RegistryShowsWindows;

namespace {

// Appends the word in the machine's own byte order, which is what the Wayland wire format uses.
void put(QByteArray &out, uint32_t w)
{
    out.append(reinterpret_cast<const char *>(&w), sizeof w);
}

// wl_registry@2.global(name, interface, version)
QByteArray global(uint32_t name, const QByteArray &interface)
{
    // The string goes out with its NUL and is padded with zeros to whole words: "wl_shm" is 6
    // bytes, 7 with the NUL, 8 after padding.
    QByteArray text = interface + '\0';
    while (text.size() % 4)
        text += '\0';
    QByteArray m;
    put(m, 2);
    // The size sits in the upper 16 bits and the opcode, 0 here, in the lower. The 20 are five
    // words: two of header, then name, string length and version. For "wl_shm" the message is 28
    // bytes.
    put(m, uint32_t(20 + text.size()) << 16);
    put(m, name);
    // The length counts the NUL but not the padding, so a reader must round it up itself to find
    // the version.
    put(m, uint32_t(interface.size() + 1));
    m += text;
    put(m, 1);
    return m;
}

// wl_callback@3.done(serial), then wl_display@1.delete_id(3)
QByteArray done()
{
    // Two messages of 12 bytes each. The tests below rely on the second one being exactly the last
    // 12 bytes.
    QByteArray m;
    for (uint32_t w : {3u, 12u << 16, 7u, 1u, (12u << 16) | 1u, 3u})
        put(m, w);
    return m;
}

QByteArray registry(const QList<QByteArray> &interfaces)
{
    QByteArray m;
    uint32_t name = 1;
    for (const QByteArray &i : interfaces)
        m += global(name++, i);
    return m + done();
}

const QList<QByteArray> kWeston{"wl_compositor", "wl_subcompositor", "wl_shm", "xdg_wm_base",
                                "weston_desktop_shell", "weston_screenshooter", "wl_output"};
// Both foreign-toplevel globals are in here, so the rule has to tell them from Plasma's window
// management.
const QList<QByteArray> kSway{"wl_compositor", "xdg_wm_base", "zwlr_layer_shell_v1",
                              "zwlr_foreign_toplevel_manager_v1", "ext_foreign_toplevel_list_v1"};
const QList<QByteArray> kPlasma{"wl_compositor", "xdg_wm_base", "org_kde_plasma_shell",
                                "org_kde_plasma_window_management", "org_kde_kwin_server_decoration_manager"};

} // namespace

class TestWindowList : public QObject
{
    Q_OBJECT

private slots:
    void rule_data()
    {
        QTest::addColumn<QList<QByteArray>>("interfaces");
        QTest::addColumn<bool>("shows");
        QTest::newRow("weston") << kWeston << false;
        QTest::newRow("wlroots: a list offered whether or not a panel shows it") << kSway << false;
        QTest::newRow("Plasma") << kPlasma << true;
        QTest::newRow("nothing") << QList<QByteArray>() << false;
    }
    void rule()
    {
        QFETCH(QList<QByteArray>, interfaces);
        QFETCH(bool, shows);
        // Not const: ReadRegistry takes the bytes it has dealt with off the front.
        QByteArray data = registry(interfaces);
        RegistryRead read;
        ReadRegistry(data, read);
        QVERIFY(read.done);
        QVERIFY(!read.broken);
        QCOMPARE(data.size(), 12); // the delete_id after the round trip, not needed
        QStringList expected;
        for (const QByteArray &i : interfaces)
            expected << QString::fromLatin1(i);
        QCOMPARE(read.interfaces, expected);
        QCOMPARE(RegistryShowsWindows(read.interfaces), shows);
    }

    // The answer cut at every byte up to its end, as the socket may hand it over.
    void answerInPieces()
    {
        const QByteArray whole = registry(kPlasma);
        // The done event ends 12 bytes before the end, so every cut in this range leaves the
        // answer incomplete.
        for (qsizetype cut = 1; cut < whole.size() - 12; ++cut) {
            QByteArray data = whole.left(cut);
            RegistryRead read;
            ReadRegistry(data, read);
            QVERIFY2(!read.done && !read.broken, qPrintable(QString::number(cut)));
            // What the first call left in data, such as half a message, is completed here, and the
            // same read goes on collecting. The count below shows that no interface was lost or
            // read twice.
            data += whole.mid(cut);
            ReadRegistry(data, read);
            QVERIFY2(read.done && !read.broken, qPrintable(QString::number(cut)));
            QCOMPARE(read.interfaces.size(), kPlasma.size());
        }
    }

    void notTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("data");
        QByteArray tiny;
        put(tiny, 2);
        // The header alone takes 8 bytes, so a size of 4 cannot be true.
        put(tiny, 4u << 16);
        QByteArray odd;
        put(odd, 2);
        // Large enough for the header, but not a multiple of 4.
        put(odd, 10u << 16);
        QByteArray longName = global(1, "wl_shm");
        // Byte 12 starts the length word, after the header and the name. On a little-endian
        // machine the length goes from 7 to 64, in a message of 28 bytes.
        longName[12] = char(0x40); // the string runs past its message
        QByteArray unended = global(1, "wl_shm");
        // The string starts at byte 16 and its six letters end at 21, so this overwrites the NUL.
        unended[16 + 6] = 'x'; // no NUL where its length says
        QByteArray error;
        for (uint32_t w : {1u, 16u << 16, 2u, 0u})
            put(error, w);
        QTest::newRow("message shorter than its header") << tiny;
        QTest::newRow("size not in words") << odd;
        QTest::newRow("interface longer than its message") << longName;
        QTest::newRow("interface without its NUL") << unended;
        QTest::newRow("wl_display.error") << error;
    }
    void notTheAnswer()
    {
        QFETCH(QByteArray, data);
        // A whole valid answer follows the bad message: a reader that merely skipped the bad part
        // would reach done and fail the checks below.
        data += registry(kPlasma);
        RegistryRead read;
        ReadRegistry(data, read);
        QVERIFY(read.broken);
        QVERIFY(!read.done);
        QVERIFY(read.interfaces.isEmpty());
    }

    // Events for other objects (a delete_id, a wl_output's) are passed over.
    void otherEventsPassedOver()
    {
        QByteArray data;
        // A delete_id of object 9, then a message for object 5 with opcode 2 that is only its
        // 8-byte header.
        for (uint32_t w : {1u, (12u << 16) | 1u, 9u, 5u, (8u << 16) | 2u})
            put(data, w);
        data += registry({"org_kde_plasma_window_management"});
        RegistryRead read;
        ReadRegistry(data, read);
        QVERIFY(read.done && !read.broken);
        QVERIFY(RegistryShowsWindows(read.interfaces));
    }
};

QTEST_GUILESS_MAIN(TestWindowList)
#include "tst_windowlist.moc"
