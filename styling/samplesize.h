#pragma once
// The sample size: a digits-only text field and a slider that keep each other
// in step and resize every item of the list.

#include <QObject>
#include <QString>

class QLineEdit;
class QSlider;

namespace glyphora {

class FontList;

// Lets through only the digits and backspace as typed characters; keys that
// type nothing (arrows, Delete, Home, Tab) are left alone.
class DigitsOnlyFilter : public QObject
{
public:
    using QObject::QObject;
    static bool Accepts(const QString &typed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The decimal number at the start of the text; 0 for an empty text or one
// that starts with something else. Large enough to tell "too big" apart.
double LeadingNumber(const QString &text);

// The field changed: every item gets the field's size, the slider follows
// where its range allows.
void ApplySampleSize(FontList &list, const QLineEdit &field, QSlider &slider);

// The slider moved: its value goes into the field as plain digits.
void SliderToField(const QSlider &slider, QLineEdit &field);

} // namespace glyphora
