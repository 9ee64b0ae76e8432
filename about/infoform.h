#pragma once
// The About box: title, version, banner, freeware notice and contact line. It
// closes at the first click on it and as soon as another window becomes active.

#include <QWidget>

namespace glyphora {

class InfoForm : public QWidget
{
    Q_OBJECT
public:
    explicit InfoForm(QWidget *parent = nullptr);

    // Opens a fresh, centred About box; one already open is closed first.
    static InfoForm *Open();
    static InfoForm *current();

protected:
    void changeEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace glyphora
