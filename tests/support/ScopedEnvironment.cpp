/*
 * Keeps each variable's first value in a map, from which the destructor restores it.
 */
#include "tests/support/ScopedEnvironment.h"

#include <QtGlobal>

ScopedEnvironment::ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
{
    set(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name.c_str(), *value);
        else
            qunsetenv(name.c_str());
    }
}

void ScopedEnvironment::set(const char* name, const std::optional<QByteArray>& value)
{
    // qgetenv() answers an empty array for unset and empty variables alike; the check keeps them
    // apart for the restore.
    if (!m_saved.count(name))
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}
