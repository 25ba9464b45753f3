#pragma once

#include "ScreenKit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

namespace playtest {

// The question board in the real runner, reached through the title screen and the map over the
// runner's control commands, and read back from its node tree.
class RunnerBoard {
public:
    explicit RunnerBoard(screenkit::RunnerProcess& runner)
        : runner(runner)
    {
    }

    // From the title screen to question `n` on the map. The map's tip prompt of the day, when it
    // comes, is closed first.
    ::testing::AssertionResult open(int n)
    {
        for (const std::string& line : { std::string("limit 1500"), std::string("until-shown name:loginPlayButton"),
                                         std::string("tap name:loginPlayButton"),
                                         "until-shown name:mapQuestion" + std::to_string(n), std::string("step 5") }) {
            if (auto done = runner.ok(line); !done)
                return done << " (" << line << ")";
        }
        std::string prompt;
        if (runner.ok("exists name:promptingLayer", &prompt) && prompt == "1") {
            if (auto done = runner.ok("tap name:promptingConfirmButton"); !done)
                return done;
            if (auto done = runner.ok("until-gone name:promptingLayer"); !done)
                return done;
        }
        for (const std::string& line : { "tap name:mapQuestion" + std::to_string(n),
                                         std::string("until-shown name:clipButton"), std::string("step 2") }) {
            if (auto done = runner.ok(line); !done)
                return done << " (" << line << ")";
        }
        return ::testing::AssertionSuccess();
    }

    // The slots as the screen shows them and the eaten pieces (their letters hidden), read from
    // the runner's node tree.
    std::string describe()
    {
        std::string tree;
        if (!runner.ok("tree", &tree))
            return "no tree";
        std::string slots;
        std::string eaten;
        bool slotShown = true;
        std::istringstream lines(tree);
        std::string line;
        while (std::getline(lines, line)) {
            auto named = [&](const std::string& prefix) {
                std::size_t at = line.find("name:" + prefix);
                if (at == std::string::npos)
                    return std::string();
                at += 5 + prefix.size();
                std::size_t end = at;
                while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
                    ++end;
                return line.substr(at, end - at);
            };
            const bool hidden = line.size() >= 7 && line.compare(line.size() - 7, 7, " hidden") == 0;
            auto text = [&] {
                std::size_t open = line.find('"');
                std::size_t close = line.find('"', open + 1);
                return open == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
            };
            // A slot's letter is shown while its slot is (a clipped slot is hidden under its black letter).
            if (line.find("name:answerSlot") != std::string::npos
                && line.find("name:answerSlotLetter") == std::string::npos)
                slotShown = !hidden;
            if (std::string slot = named("answerSlotLetter"); !slot.empty() && slotShown)
                slots += "[" + text() + "]";
            if (std::string slot = named("clippedLetter"); !slot.empty())
                slots += "[clip:" + text() + "]";
            if (std::string piece = named("pieceLetter"); !piece.empty() && hidden)
                eaten += " " + piece;
        }
        return slots + " eaten" + eaten;
    }

private:
    screenkit::RunnerProcess& runner;
};

} // namespace playtest
