/*
 * Redraws one terminal line in place as steps complete, ending it with a newline on finish, on
 * destruction or before a new start.
 */
#include "Progress.h"

#include <unistd.h>

namespace pack {

Progress::Progress(std::FILE* out, bool wanted)
    : stream(out)
    , enabled(wanted && out && ::isatty(::fileno(out)))
{
}

Progress::~Progress()
{
    finish();
}

void Progress::start(const std::string& text, int steps)
{
    finish();
    label = text;
    total = steps;
    done = 0;
    draw();
}

void Progress::advance(int steps)
{
    done += steps;
    if (done > total)
        done = total;
    draw();
}

void Progress::finish()
{
    if (enabled && drawn) {
        std::fputc('\n', stream);
        std::fflush(stream);
    }
    drawn = false;
}

void Progress::draw()
{
    // Also keeps a zero total out of the division below.
    if (!enabled || total <= 0)
        return;
    constexpr int width = 30;
    // Integer division rounds down: 3 of 7 steps give 90 / 7 = 12 filled cells and 18 blanks.
    const int filled = done * width / total;
    std::fprintf(stream, "\r%-24.24s [%.*s%*s] %d/%d", label.c_str(), filled, "##############################",
                 width - filled, "", done, total);
    std::fflush(stream);
    drawn = true;
}

} // namespace pack
