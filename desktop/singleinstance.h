#pragma once
// One running program per session: the first start owns the well-known name
// org.glyphora.Glyphora on the session bus; a later start asks that one to
// show its window and ends. Without a session bus every start just runs.

#include <QObject>

namespace glyphora {

class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.glyphora.Glyphora")
public:
    static const QString kService;
    static const QString kPath;

    enum class Claim {
        Owner,      // this start is the program; activated() brings its window back
        HandedOver, // another start owns the name and has been asked to show itself
        NoBus,      // no session bus: this start runs on its own
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;
    Claim claim();

public slots:
    // Called over the bus by a later start.
    Q_SCRIPTABLE void Activate();

signals:
    void activated();

private:
    bool m_registered = false;
};

} // namespace glyphora
