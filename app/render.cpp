// glyphora-render: draws the font list's rows in their own faces, one request
// a line on stdin, one answer a line on stdout, the picture in the shared
// memory at descriptor 3 (catalogue/render/renderprotocol.h). A face that
// crashes Qt, HarfBuzz or FreeType ends this process, not the window; one that
// keeps them busy past the budget is answered "slow" by the timer. It opens
// font files to read them and has no reason to write anywhere else.

#include "catalogue/render/charcells.h"
#include "catalogue/render/cpubudget.h"
#include "catalogue/render/processfonts.h"
#include "catalogue/render/renderprotocol.h"
#include "catalogue/render/rowpicture.h"
#include "catalogue/render/slowdown.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <linux/landlock.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// CPU time one request may take.
constexpr long kBudgetMicros = 1000000;

// Takes away writing to files and making them, and TCP, as far as the
// kernel's Landlock goes; where it has none, the process goes on without.
void forbidWrites()
{
#if defined(SYS_landlock_create_ruleset)
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return;
    // The ruleset as the kernel's ABI 4 has it: the system's headers may be
    // older than the kernel.
    struct {
        uint64_t fs = 0, net = 0;
    } attr;
    attr.fs = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR
        | LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR
        | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO
        | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    size_t size = sizeof attr.fs;
    if (abi >= 2)
        attr.fs |= uint64_t(1) << 13; // refer
    if (abi >= 3)
        attr.fs |= uint64_t(1) << 14; // truncate
    if (abi >= 4) {
        attr.net = 3; // bind and connect over TCP
        size = sizeof attr;
    }
    const long fd = syscall(SYS_landlock_create_ruleset, &attr, size, 0);
    if (fd < 0)
        return;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        syscall(SYS_landlock_restrict_self, int(fd), 0);
    close(int(fd));
#endif
}

// A face that makes FreeType or HarfBuzz allocate without end hits this,
// not the machine.
void limitMemory()
{
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit mem{rlim_t(3) << 30, rlim_t(3) << 30};
    setrlimit(RLIMIT_AS, &mem);
#endif
}

} // namespace

int main(int argc, char **argv)
{
    // Only the descriptors the window gave: the requests, the answers, its
    // standard error and the picture.
#if defined(SYS_close_range)
    syscall(SYS_close_range, glyphora::kRenderImageFd + 1, ~0U, 0);
#endif
    void *pixels = mmap(nullptr, size_t(glyphora::kRenderImageBytes), PROT_READ | PROT_WRITE,
                        MAP_SHARED, glyphora::kRenderImageFd, 0);
    if (pixels == MAP_FAILED) {
        std::fprintf(stderr, "glyphora-render: no picture memory at descriptor %d\n",
                     glyphora::kRenderImageFd);
        return 2;
    }
    glyphora::cpubudget::Install();
    // Broken pipe: the window went away; end quietly.
    std::signal(SIGPIPE, SIG_DFL);
    limitMemory();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads only the families it is asked to draw, not every installed one.
    // Tests take a renderer past its bound on families in a few hundred rows.
    const int most = qEnvironmentVariableIntValue("GLYPHORA_RENDER_MOST_FAMILIES");
    glyphora::ProcessFonts qt(most > 0 ? most : glyphora::ProcessFonts::kMostFamilies);
    qt.startWithoutFonts();
    QGuiApplication app(argc, argv);
    (void)QFontDatabase::families();
    glyphora::RowPicture picture(qt);
    picture.prepare();
    glyphora::CharCells cells(picture.lines());
    forbidWrites();
    std::cout << "ready\n" << std::flush;

    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QByteArray in = QByteArray::fromStdString(line);
        if (const auto cellsAnswer = cells.answer(in, static_cast<uchar *>(pixels), glyphora::kRenderImageBytes,
                                                  kBudgetMicros * glyphora::kSanitizerSlowdown)) {
            std::cout << cellsAnswer->toStdString() << std::flush;
            continue;
        }
        const auto request = glyphora::DecodeRequest(in);
        if (!request) {
            std::cout << "error\n" << std::flush;
            continue;
        }
        glyphora::RenderAnswer slow;
        slow.id = request->id;
        slow.failure = QStringLiteral("slow");
        glyphora::cpubudget::Arm(kBudgetMicros * glyphora::kSanitizerSlowdown,
                                 glyphora::EncodeAnswer(slow).toStdString());
        const glyphora::RenderAnswer a = picture.draw(*request, static_cast<uchar *>(pixels),
                                                      glyphora::kRenderImageBytes);
        glyphora::cpubudget::Disarm();
        std::cout << glyphora::EncodeAnswer(a).toStdString() << std::flush;
    }
    return 0;
}
