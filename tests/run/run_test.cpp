// tests/run/run_test.cpp — a run of one's own starts every shared object afresh, ends them
// newest first (also those made while others end), and gives the run before it back.
#include "run/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& ended() {
    static std::vector<std::string> log;
    return log;
}

int& counter() {
    static const run::Slot<int> slot;
    return slot.get();
}

struct Noted;
Noted& noted();
struct Noted {
    std::string name = "noted";
    ~Noted() { ended().push_back(name); }
};
Noted& noted() {
    static const run::Slot<Noted> slot;
    return slot.get();
}

// Reaches for another shared object while it ends, as a window telling a layer below.
struct Reaching {
    ~Reaching() {
        ended().push_back("reaching");
        noted().name = "made while ending";
    }
};
Reaching& reaching() {
    static const run::Slot<Reaching> slot;
    return slot.get();
}

struct Window {
    static int alive;
    Window() { ++alive; }
    ~Window() { --alive; }
};
int Window::alive = 0;

run::Owned<Window>& window() {
    static const run::Slot<run::Owned<Window>> slot;
    return slot.get();
}

}  // namespace

TEST(Run, AFreshRunStartsAfreshAndGivesThePreviousOneBack) {
    counter() = 7;
    {
        run::Run mine;
        EXPECT_EQ(&run::Run::current(), &mine);
        EXPECT_EQ(counter(), 0);
        counter() = 3;
        {
            run::Run inner;
            EXPECT_EQ(counter(), 0);
        }
        EXPECT_EQ(counter(), 3);
    }
    EXPECT_EQ(counter(), 7);
}

TEST(Run, ObjectsEndNewestFirstAndWhatEndingMakesEndsToo) {
    ended().clear();
    {
        run::Run mine;
        noted().name = "first";
        reaching();
    }
    EXPECT_EQ(ended(), (std::vector<std::string>{"reaching", "made while ending"}));
    ended().clear();
    {
        run::Run mine;
        reaching();
        noted().name = "second";
    }
    EXPECT_EQ(ended(), (std::vector<std::string>{"second", "reaching", "made while ending"}));
}

TEST(Run, AWindowMadeAtFirstUseGoesWithTheRunOneMadeElsewhereStays) {
    {
        run::Run mine;
        Window& made = window().made();
        EXPECT_EQ(&window().made(), &made);
        EXPECT_EQ(Window::alive, 1);
    }
    EXPECT_EQ(Window::alive, 0);
    Window own;
    {
        run::Run mine;
        window().registerMadeElsewhere(&own);
        EXPECT_EQ(&window().made(), &own);
    }
    EXPECT_EQ(Window::alive, 1);
}
