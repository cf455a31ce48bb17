#pragma once

#include <QString>

// What the tests of the batch delete and the rating gauge share.
namespace BatchDeleteFixtures {

// build/Testing/Temporary/uninstall, made when missing: pictures for review.
QString reviewFolder();

// While it lives, the main bundle is the application's (its string table).
class ApplicationStrings
{
public:
    ApplicationStrings();
    ~ApplicationStrings();
    ApplicationStrings(const ApplicationStrings&) = delete;
    ApplicationStrings& operator=(const ApplicationStrings&) = delete;
};

} // namespace BatchDeleteFixtures
