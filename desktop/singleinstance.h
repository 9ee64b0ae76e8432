#pragma once
// One running program per session and display: the first start owns the
// well-known name org.glyphora.Glyphora on the session bus; a later start on
// the same display asks that one to show its window and ends once it has.
// A later start runs as its own copy, and says why on standard error, when
// there is no session bus, when the owner does not answer in time, or when
// the owner shows its windows on another display.

#include <QDBusMessage>
#include <QObject>

#include <functional>

namespace glyphora {

class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.glyphora.Glyphora")
public:
    static const QString kService;
    static const QString kPath;

    enum class Claim {
        Owner,      // this start is the program; showWindow() brings its window back
        HandedOver, // the owner has shown its window
        Alone,      // runs as a copy of its own (said on standard error)
        NoBus,      // no session bus: this start runs on its own
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;
    Claim claim();

    // Brings the window back; true when it is shown afterwards.
    void setShowWindow(std::function<bool()> show) { m_show = std::move(show); }

    // Where this program shows its windows: the platform and its display.
    static QString Display();

public slots:
    // Called over the bus by a later start; false where display is not this
    // program's, or the window could not be shown.
    Q_SCRIPTABLE bool Show(const QString &display);
    // The same for the display of this program, from older starts.
    Q_SCRIPTABLE void Activate();

private slots:
    void queued(const QDBusMessage &reply);

private:
    void queueForName();

    std::function<bool()> m_show;
    QString m_display;
    bool m_registered = false;
};

} // namespace glyphora
