#include "about/infoform.h"

#include "mainwindow/centerform.h"
#include "resources/resources.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace glyphora {

namespace {
QPointer<InfoForm> g_current;
}

InfoForm::InfoForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("InfoForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(ProgramIcon());
    setFixedSize(553, 257);
    auto *l = new QVBoxLayout(this);
    auto *t = new QLabel(QStringLiteral("Glyphora32 - Schriftartenübersicht"), this);
    l->addWidget(t);
}

InfoForm *InfoForm::current()
{
    return g_current;
}

InfoForm *InfoForm::Open()
{
    if (g_current)
        g_current->close();
    auto *f = new InfoForm;
    g_current = f;
    CenterForm(*f);
    f->show();
    return f;
}

void InfoForm::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        close();
}

void InfoForm::mousePressEvent(QMouseEvent *e)
{
    QWidget::mousePressEvent(e);
    close();
}

bool InfoForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace glyphora
