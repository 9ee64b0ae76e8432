#include "controls/statusbar.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimer>

#include <algorithm>

namespace glyphora {

namespace {
constexpr int kPanelWidth[3] = {100, 333, 113}; // 1500, 5000, 1700 twips
constexpr Qt::Alignment kAlign[3] = {Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                     Qt::AlignCenter};
} // namespace

StatusBar::StatusBar(QWidget *parent) : QWidget(parent)
{
    for (int i = 0; i < 3; ++i) {
        auto *l = new QLabel(this);
        l->setObjectName(QStringLiteral("panel%1").arg(i + 1));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(kAlign[i]);
        l->setTextFormat(Qt::PlainText);
        m_panels[i] = l;
    }
    placePanels();
    m_panels[0]->setText(QStringLiteral("xx. von xx"));
    m_midnight = new QTimer(this);
    m_midnight->setSingleShot(true);
    m_midnight->setTimerType(Qt::VeryCoarseTimer);
    connect(m_midnight, &QTimer::timeout, this, [this] {
        showDate(QDate::currentDate());
        scheduleRollover();
    });
    showDate(QDate::currentDate());
    scheduleRollover();
}

// The three widths add up to more than the window is wide: the date panel,
// last, takes what is left, which still holds any short date.
void StatusBar::placePanels()
{
    constexpr int gap = 2;
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        const int w = i < 2 ? kPanelWidth[i] : std::clamp(width() - x, 0, kPanelWidth[i]);
        m_panels[i]->setGeometry(x, 1, w, 17);
        x += w + gap;
    }
}

void StatusBar::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placePanels();
}

void StatusBar::setPanelText(int panel, const QString &text)
{
    if (QLabel *l = this->panel(panel))
        l->setText(text);
}

QString StatusBar::panelText(int panel) const
{
    QLabel *l = this->panel(panel);
    return l ? l->text() : QString();
}

QLabel *StatusBar::panel(int panel) const
{
    return panel >= 1 && panel <= 3 ? m_panels[panel - 1] : nullptr;
}

void StatusBar::showDate(const QDate &date)
{
    m_panels[2]->setText(QLocale().toString(date, QLocale::ShortFormat));
}

void StatusBar::scheduleRollover()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime next(now.date().addDays(1), QTime(0, 0, 1));
    // Re-armed at most hourly so a clock change or suspend cannot leave the date stale for long.
    const qint64 ms = std::min<qint64>(now.msecsTo(next), 3600 * 1000);
    m_midnight->start(int(std::max<qint64>(ms, 1000)));
}

} // namespace glyphora
