#pragma once

#include <QByteArray>

#include <map>
#include <optional>
#include <string>

// Changes environment variables for the life of the object; each one changed gets back the
// value it had before the first change, or is removed again if it was not set.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    // Sets one variable at once (std::nullopt removes it).
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets the variable to value, or removes it for std::nullopt.
    void set(const char* name, const std::optional<QByteArray>& value);

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};
