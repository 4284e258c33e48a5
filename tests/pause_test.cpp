// When a failed run waits for a key on Windows: the decision from what the
// process finds about its console, on every platform alike.
#include <gtest/gtest.h>

#include "platform/pause.hpp"

namespace {

TEST(Pause, OnlyInAConsoleWindowMadeForThisRunWithInputAndOutputOnIt) {
    struct Case {
        const char* name;
        // The count includes this run itself: 1 means nothing else shares the console, 2 is the
        // run beside the shell that started it, and 0 is no console.
        int processes_on_console;
        bool stdin_is_console;
        bool stdout_is_console;
        bool pauses;
    };
    // Waiting needs three facts at once: a count of exactly 1, a console on input and a console on
    // output. The rows with count 1 take away one handle, then the other, then both; the last row
    // shows that two console handles do not outweigh a count of 0.
    const Case cases[] = {
        {"double-click, or a script dropped on the program", 1, true, true, true},
        {"from an open command window", 2, true, true, false},
        {"from a batch file in a command window", 3, true, true, false},
        {"output redirected in a window of its own", 1, true, false, false},
        {"input redirected in a window of its own", 1, false, true, false},
        {"both redirected in a window of its own", 1, false, false, false},
        {"output redirected from a command window", 2, true, false, false},
        {"input redirected from a command window", 2, false, true, false},
        {"no console at all", 0, false, false, false},
        {"no console, yet handles that claim one", 0, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cgreel::platform::pause_keeps_window_open(c.processes_on_console, c.stdin_is_console,
                                                            c.stdout_is_console),
                  c.pauses)
            << c.name;
    }
}

}  // namespace
