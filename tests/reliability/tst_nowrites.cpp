// The real program under strace, on a real X server with a tray: start-up,
// the About box, both hand-overs, then SIGTERM. It may write nothing but the
// cache fontconfig keeps, start no shell, and must hand the font name to the
// character map exactly as the list shows it, however odd the name.

#include "reliability.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace reliability;

namespace {

struct Call {
    qint64 pid = 0;
    QString name;
    QString args; // raw, strings still hex-escaped
    QString result;
};

// strace -xx prints every string byte as \xHH.
QString unhex(const QString &quoted)
{
    QByteArray bytes;
    for (qsizetype i = 0; i + 4 <= quoted.size(); i += 4)
        bytes.append(char(quoted.mid(i + 2, 2).toInt(nullptr, 16)));
    return QString::fromUtf8(bytes);
}

// The string arguments of a call, decoded, in order ("..." ones only).
QStringList strings(const QString &args)
{
    static const QRegularExpression quoted(QStringLiteral(R"re("((?:\\x[0-9a-f]{2})*)")re"));
    QStringList out;
    for (auto it = quoted.globalMatch(args); it.hasNext();)
        out.append(unhex(it.next().captured(1)));
    return out;
}

// Joins "<unfinished ...>" with its "<... resumed>" line, per process.
QList<Call> parseTrace(const QString &log)
{
    static const QRegularExpression line(QStringLiteral(R"re(^(\d+)\s+(\w+)\((.*)\)\s+=\s+(.*)$)re"));
    static const QRegularExpression resumed(QStringLiteral(R"re(^(\d+)\s+<\.\.\. (\w+) resumed>(.*)$)re"));
    QHash<qint64, QString> pending;
    QList<Call> calls;
    for (QString l : log.split(u'\n')) {
        if (l.endsWith(QStringLiteral(" <unfinished ...>"))) {
            const qsizetype sp = l.indexOf(u' ');
            pending.insert(l.left(sp).toLongLong(), l.chopped(17));
            continue;
        }
        if (const auto m = resumed.match(l); m.hasMatch()) {
            l = pending.take(m.captured(1).toLongLong()) + m.captured(3);
        }
        if (const auto m = line.match(l); m.hasMatch())
            calls.append({m.captured(1).toLongLong(), m.captured(2), m.captured(3), m.captured(4)});
    }
    return calls;
}

bool writeMode(const QString &flags)
{
    for (const char *f : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND", "O_TMPFILE"})
        if (flags.contains(QLatin1String(f)))
            return true;
    return false;
}

} // namespace

class TestNoWrites : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString home, cacheDir, bin;
    Corpus corpus;

    QString xdotool(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral(GLYPHORA_XDOTOOL), args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY2(QFile::exists(QStringLiteral(GLYPHORA_STRACE)), "strace is missing");
        QVERIFY2(QFile::exists(QStringLiteral(GLYPHORA_XDOTOOL)), "xdotool is missing");
        QVERIFY(corpus.make(tmp.filePath(QStringLiteral("corpus")), 3));
        bin = tmp.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // Stand-ins that do nothing: only their command lines matter here.
        for (const char *name : {"gucharmap", "xdg-open"})
            QVERIFY(QFile::link(QStringLiteral("/bin/true"), bin + u'/' + QLatin1String(name)));
    }

    void startUseAndTerminate()
    {
        // The fonts.conf of the corpus names its own cache folder; here the
        // program gets fontconfig's usual per-user cache instead.
        QFile conf(corpus.fontsConf);
        QVERIFY(conf.open(QIODevice::ReadWrite));
        QByteArray text = conf.readAll();
        text.replace(QFile::encodeName(corpus.dir + QStringLiteral("/cache")), "fontconfig");
        text.replace("<cachedir>", "<cachedir prefix=\"xdg\">");
        conf.resize(0);
        conf.write(text);
        conf.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = tmp.filePath(QStringLiteral("env"));
        UsePrivateEnvironment(root, corpus.fontsConf); // for the variable names and folders
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "FONTCONFIG_FILE"})
            env.insert(QString::fromLatin1(var), qEnvironmentVariable(var));
        home = qEnvironmentVariable("HOME");
        cacheDir = qEnvironmentVariable("XDG_CACHE_HOME");
        env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("CUPS_SERVER"), tmp.filePath(QStringLiteral("no-cups.sock")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + tmp.filePath(QStringLiteral("no-bus")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Sanitizer builds: leak checking would need ptrace, which strace holds.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

        const QString log = tmp.filePath(QStringLiteral("trace.log"));
        QProcess strace;
        strace.setProcessEnvironment(env);
        strace.setWorkingDirectory(home);
        strace.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        strace.start(QStringLiteral(GLYPHORA_STRACE),
                     {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-xx"), QStringLiteral("-s"),
                      QStringLiteral("65535"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                      QStringLiteral("trace=open,openat,openat2,creat,rename,renameat,renameat2,mkdir,mkdirat,"
                                     "unlink,unlinkat,rmdir,link,linkat,symlink,symlinkat,truncate,"
                                     "execve,execveat,clone,clone3,fork,vfork"),
                      QStringLiteral("--"), QStringLiteral(GLYPHORA_BINARY)});
        QVERIFY(strace.waitForStarted(5000));

        QString window;
        QVERIFY2(QTest::qWaitFor([&] {
                     window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("^Glyphora - Schrift")})
                                  .section(u'\n', 0, 0);
                     return !window.isEmpty() || strace.state() != QProcess::Running;
                 }, 60000) && !window.isEmpty(),
                 "the main window did not appear");
        const auto traceHas = [&](const QByteArray &what) {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(what);
        };
        const auto hexed = [](const char *s) {
            QByteArray out;
            for (const char *p = s; *p; ++p)
                out += "\\x" + QByteArray::number(uchar(*p), 16).rightJustified(2, '0');
            return out;
        };
        const auto press = [&](const char *key, const std::function<bool()> &done) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
                xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QLatin1String(key)});
                // Under strace the hand-over asks a renderer for the face,
                // which reads every installed font, traced call by call.
                if (QTest::qWaitFor(done, 12000))
                    return true;
            }
            return false;
        };
        // The About box, then both hand-overs, by their access keys.
        QVERIFY2(press("alt+i", [&] {
                     return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^Info$")}).isEmpty();
                 }), "no About box");
        QVERIFY2(press("alt+z", [&] { return traceHas(hexed("gucharmap") + '"'); }), "no character map started");
        QVERIFY2(press("alt+s", [&] { return traceHas(hexed("xdg-open") + '"'); }), "no fonts folder opened");

        // The program is strace's only child.
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(strace.processId()));
        QVERIFY(children.open(QIODevice::ReadOnly));
        const qint64 program = children.readAll().trimmed().split(' ').value(0).toLongLong();
        QVERIFY(program > 0);
        QVERIFY(::kill(pid_t(program), SIGTERM) == 0);
        if (!strace.waitForFinished(20000)) {
            strace.kill();
            strace.waitForFinished(5000);
            QFAIL("the program did not end on SIGTERM");
        }

        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<Call> calls = parseTrace(QString::fromUtf8(f.readAll()));
        QVERIFY(calls.size() > 100);

        // Which program each process runs: children start as their parent.
        QHash<qint64, QString> image;
        const qint64 first = calls.first().pid;
        image.insert(first, QStringLiteral(GLYPHORA_BINARY));
        const QString fcCache = cacheDir + QStringLiteral("/fontconfig");
        const auto allowed = [&](QString path) {
            if (!path.startsWith(u'/'))
                path = home + u'/' + path;
            path = QDir::cleanPath(path);
            return path == fcCache || path.startsWith(fcCache + u'/') || path.startsWith(QStringLiteral("/dev/"))
                || path.startsWith(QStringLiteral("/var/cache/fontconfig/"));
        };
        QStringList writes, shells, charmap, fontsFolder;
        int opens = 0, cacheWrites = 0;
        for (const Call &c : calls) {
            const QString img = image.value(c.pid, QStringLiteral(GLYPHORA_BINARY));
            if (c.name.startsWith(QStringLiteral("clone")) || c.name.endsWith(QStringLiteral("fork"))) {
                if (const qint64 child = c.result.section(u' ', 0, 0).toLongLong(); child > 0)
                    image.insert(child, img);
                continue;
            }
            const QStringList s = strings(c.args);
            if (c.name.startsWith(QStringLiteral("execve"))) {
                if (!c.result.startsWith(u'0') || s.isEmpty())
                    continue;
                const QString program = s.first();
                image.insert(c.pid, program);
                const QString base = program.section(u'/', -1);
                static const QStringList kShells = {QStringLiteral("sh"), QStringLiteral("bash"),
                    QStringLiteral("dash"), QStringLiteral("zsh"), QStringLiteral("ksh"), QStringLiteral("mksh"),
                    QStringLiteral("csh"), QStringLiteral("tcsh"), QStringLiteral("fish"),
                    QStringLiteral("busybox")};
                if (kShells.contains(base))
                    shells << s.join(u' ');
                if (base == u"gucharmap")
                    charmap = s.mid(2); // after the path and argv[0]
                if (base == u"xdg-open")
                    fontsFolder = s.mid(2);
                continue;
            }
            // The face checker is the program's own; what other programs do is theirs.
            if ((img != QStringLiteral(GLYPHORA_BINARY) && !img.endsWith(QStringLiteral("/glyphora-facevet")))
                || s.isEmpty())
                continue;
            if (c.result.startsWith(u'-'))
                continue; // refused: nothing was written (mkdir of a folder that exists, say)
            if (c.name.startsWith(QStringLiteral("open")) || c.name == u"creat") {
                ++opens;
                if (c.name == u"creat" || writeMode(c.args)) {
                    if (!allowed(s.first()))
                        writes << c.name + u' ' + s.first() + u' ' + c.args.section(u',', -2);
                    else if (s.first().startsWith(cacheDir))
                        ++cacheWrites;
                }
            } else {
                for (const QString &path : s)
                    if (!allowed(path))
                        writes << c.name + u' ' + path + QStringLiteral(" = ") + c.result;
            }
        }
        qInfo("%lld calls traced, %d opens by the program, %d of them writing into fontconfig's cache",
              qlonglong(calls.size()), opens, cacheWrites);
        QVERIFY2(writes.isEmpty(), qPrintable(QStringLiteral("writes outside the font cache:\n") + writes.join(u'\n')));
        QVERIFY2(shells.isEmpty(), qPrintable(QStringLiteral("shell started: ") + shells.join(u'\n')));
        // The list's first font is the one whose name is full of shell syntax.
        const QString first_font = QStringLiteral("\"$(touch /tmp/glyphora-pwned)`id`'; | & Schrift");
        // A Pango description: the family, the comma that ends it, gucharmap's size.
        QCOMPARE(charmap, QStringList{QStringLiteral("--font=") + first_font + QStringLiteral(", 20")});
        QCOMPARE(fontsFolder.size(), 1);
        // One argument: the folder, as a path or a file URL.
        const QString folder = fontsFolder.first();
        QVERIFY2(QFileInfo(folder.startsWith(QStringLiteral("file:")) ? QUrl(folder).toLocalFile() : folder).isDir(),
                 qPrintable(folder));
    }
};

QTEST_GUILESS_MAIN(TestNoWrites)

#include "tst_nowrites.moc"
