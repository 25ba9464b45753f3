#pragma once

#include "ScreenKit.h"

#include <functional>
#include <string>

namespace journey {

// The node is shown in the runner's running scene.
inline bool shown(screenkit::RunnerProcess& runner, const std::string& name)
{
    std::string answer;
    return runner.ok("exists name:" + name, &answer) && answer == "1";
}

// A page of the play tutorial over the board ends with a tap on one of its copies; what that
// copy opens (the share sheet, the help request, the coin shop) is left with the back key.
// `picture` is called with a name before and after each copy is tapped.
inline ::testing::AssertionResult endTutorialPage(screenkit::RunnerProcess& runner,
                                                  const std::function<void(const std::string&)>& picture)
{
    runner.ok("step 2");
    for (const char* copy : { "guideShareButton", "guideHelpButton", "guideCoinButton" }) {
        if (!shown(runner, copy))
            continue;
        picture(std::string("tutorial-") + copy);
        if (auto done = runner.ok(std::string("tap name:") + copy); !done)
            return done;
        runner.ok("step 30");
        picture(std::string("tutorial-after-") + copy);
        runner.ok("back");
        runner.ok("step 30");
        if (shown(runner, "fbLoginCancelButton"))
            runner.ok("tap name:fbLoginCancelButton");
        if (shown(runner, "dialogOkButton"))
            runner.ok("tap name:dialogOkButton");
        runner.ok("step 10");
    }
    if (shown(runner, "guideLayer"))
        return ::testing::AssertionFailure() << "a tutorial page the player cannot end";
    return ::testing::AssertionSuccess();
}

} // namespace journey
