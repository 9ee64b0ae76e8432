#pragma once
// A raised panel with an optional caption: the container of the windows' top
// controls and the About box's title.

#include <QFrame>

namespace glyphora {

class SSPanel : public QFrame
{
    Q_OBJECT
public:
    explicit SSPanel(QWidget *parent = nullptr);
    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }
    // Where the caption sits: horizontally centred in this band of the panel.
    void setCaptionBand(int top, int height);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QString m_caption;
    int m_bandTop = -1, m_bandHeight = -1;
};

} // namespace glyphora
