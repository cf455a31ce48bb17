// Whether a path lies in a folder: the test every scope and mount look-up rests on.
#include "platform/fs/PathContainment.h"

#include <gtest/gtest.h>

TEST(PathContainment, FolderHoldsItselfAndWhatLiesBeneathOnly)
{
    struct Case
    {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"/a/b", "/a/b", true},          {"/a/b/c", "/a/b", true},
        {"/a/bc", "/a/b", false}, // a sibling sharing the prefix
        {"/a", "/a/b", false},           {"/", "/", true},
        {"/anything/at/all", "/", true}, // the root holds every absolute path
        {"relative", "/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isPathAtOrInside(QString::fromLatin1(c.path), QString::fromLatin1(c.folder)),
                  c.inside)
            << c.path << " in " << c.folder;
}
