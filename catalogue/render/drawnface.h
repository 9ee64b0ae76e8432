#pragma once
// Which face a family name stands for, as the renderer draws it: asked of a
// renderer process (glyphora-render --faces), whose Qt knows every installed
// font, so that the window's own Qt never has to. One family a line on its
// standard input, one answer a line on its standard output.

#include <QByteArray>
#include <QFont>
#include <QString>

#include <memory>
#include <optional>

class QProcess;

namespace glyphora {

// The face the list draws for family: plain, at the list's weight.
QFont ListFace(const QString &family);

struct DrawnFace {
    QString family;    // Qt's name for it, without a foundry
    QString psName;    // from its 'name' table; empty when it has none
    QString styleName;
    bool operator==(const DrawnFace &) const = default;
};

// The renderer's side: what it draws family's list face in.
DrawnFace DrawnFaceOf(const QString &family);
QByteArray EncodeDrawnFace(const DrawnFace &face);
std::optional<DrawnFace> DecodeDrawnFace(const QByteArray &line);

// The window's side: one renderer kept for the asker's life, started at the
// first question. One that dies, hangs or answers nonsense costs the answer.
class DrawnFaces
{
public:
    explicit DrawnFaces(QString program = {});
    ~DrawnFaces();
    DrawnFaces(const DrawnFaces &) = delete;
    DrawnFaces &operator=(const DrawnFaces &) = delete;

    std::optional<DrawnFace> ask(const QString &family);

private:
    QString m_program;
    std::unique_ptr<QProcess> m_process;
};

// The PostScript name (name ID 6) in an sfnt 'name' table.
QString PostScriptName(const QByteArray &nameTable);

} // namespace glyphora
