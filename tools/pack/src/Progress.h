#pragma once

#include <cstdio>
#include <string>

namespace pack {

// A one-line progress bar on a terminal; silent when the stream is not a terminal or when
// turned off, so scripted runs and tests stay quiet.
class Progress {
public:
    Progress(std::FILE* stream, bool enabled);
    ~Progress();
    void start(const std::string& label, int total);
    void advance(int steps = 1);
    void finish();

private:
    void draw();

    std::FILE* stream;
    bool enabled;
    std::string label;
    int total = 0;
    int done = 0;
    bool drawn = false;
};

} // namespace pack
