#pragma once
// Start-up with thousands of fonts installed waits on three things that need
// no window: fontconfig reading its caches, Qt's font database filling
// (120 ms with 10,000 families, under a lock every text layout waits on), and
// the catalogue's list of families. They are begun on threads of their own
// while Qt connects to the display and the window is made.

#include <QStringList>

#include <future>
#include <thread>

namespace glyphora {

class FontsAhead
{
public:
    // Begins fontconfig's start and the catalogue's families. Before the
    // QApplication: fontconfig needs none.
    FontsAhead();
    // Waits for whatever is still running.
    ~FontsAhead();
    FontsAhead(const FontsAhead &) = delete;
    FontsAhead &operator=(const FontsAhead &) = delete;

    // Begins filling Qt's font database. Once the QApplication exists; the
    // returned thread is joined before it goes.
    std::thread fillQtDatabase();

    // The families read ahead, the first time; read anew after that.
    static QStringList screenFontNames();

private:
    std::thread m_reader;
};

// Joins a thread when it goes out of scope.
struct Joined {
    std::thread thread;
    ~Joined()
    {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace glyphora
