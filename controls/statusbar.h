#pragma once
// A status bar of three fixed panels; the third shows today's date in the
// locale's short form and keeps itself current across midnight.

#include <QDate>
#include <QWidget>

class QLabel;
class QTimer;

namespace glyphora {

class StatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);
    // Panels are numbered from 1, as the window's handlers call them.
    void setPanelText(int panel, const QString &text);
    QString panelText(int panel) const;
    QLabel *panel(int panel) const;
    // Exposed so a test can show the rollover without waiting for midnight.
    void showDate(const QDate &date);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void placePanels();
    void scheduleRollover();

    QLabel *m_panels[3] = {};
    QTimer *m_midnight = nullptr;
};

} // namespace glyphora
