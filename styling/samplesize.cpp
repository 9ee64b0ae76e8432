#include "styling/samplesize.h"

#include "catalogue/fontlist.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

namespace glyphora {

bool DigitsOnlyFilter::Accepts(const QString &typed)
{
    if (typed.size() != 1)
        return false;
    const QChar c = typed[0];
    return (c >= u'0' && c <= u'9') || c == QChar(8);
}

bool DigitsOnlyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Tab
            || key->key() == Qt::Key_Backtab)
            return false;
        // Delete types U+007F on some platforms but, like the arrows, edits
        // rather than types.
        if (key->key() == Qt::Key_Delete)
            return false;
        const QString typed = key->text();
        if (!typed.isEmpty() && !Accepts(typed))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

double LeadingNumber(const QString &text)
{
    double value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 1e12) // far beyond every limit below; stop growing
            break;
    }
    return value;
}

void ApplySampleSize(FontList &list, const QLineEdit &field, QSlider &slider)
{
    SuspendedRedraw suspended(list);
    const double value = LeadingNumber(field.text());
    const double size = std::round(value);
    // Not a 16-bit size: nothing is written.
    if (size <= 32767) {
        for (int i = 0; i < list.ListCount(); ++i)
            list.setItemFontSize(i, int(size));
    }
    // The slider refuses what lies outside its range instead of clamping it.
    if (value >= slider.minimum() && value <= slider.maximum())
        slider.setValue(int(value));
}

void SliderToField(const QSlider &slider, QLineEdit &field)
{
    field.setText(QString::number(slider.value()));
}

} // namespace glyphora
