#pragma once

#include <QByteArray>

// A home of the test process's own, made as its main starts and removed as it ends, so that
// no test writes into the running user's real home (its settings, data, caches, the Trash)
// and test processes running side by side (ctest -j runs each case as a process of its own)
// never share one settings folder.
//
// While it lives, HOME names a new folder (mode 0700) in the build tree, and XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME their default places beneath it
// (.config, .local/share, .cache, .local/state; not made). Programs the tests start inherit
// them. A test that sets a home of its own (FixtureTree) does so over it and gives it back.
//
// A test program started by its parent test process (GoogleTest's death tests run the program
// again) keeps the parent's home: the parent waits for it and removes the home itself. The
// variable kOwnerVariable carries "<pid of the process handing it on>:<home>" for that.
class TestHome
{
public:
    static constexpr char kOwnerVariable[] = "VANTREL_TEST_HOME";

    TestHome();
    // Removes the home this process made (nothing when it kept its parent's). Also done when
    // the program calls exit() before, and only ever by the process that made it.
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // The home's path; empty when none could be made (the real home then stays, and the
    // program says so on its error output).
    QByteArray path() const { return m_path; }
    // True when this process made the home (false when it kept its parent's).
    bool isOwn() const { return m_own; }

private:
    QByteArray m_path;
    bool m_own = false;
};
