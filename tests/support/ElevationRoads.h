#pragma once

#include "tests/support/ProgramRun.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The ways a root program is started for an ordinary user, as tests of "a run a user asked
// for" go through them: each elevation's marker variable, and a set-user-id start (the real
// uid the user's, the effective one root's).
struct ElevationRoad
{
    const char* what;
    const char* variable; // the marker the elevation sets; null: none
    const char* value;
    bool realUidDiffers;
};

inline constexpr ElevationRoad kElevationsForAUser[] = {
    {"pkexec", "PKEXEC_UID", "65534", false},
    {"sudo", "SUDO_UID", "65534", false},
    {"doas", "DOAS_USER", "nobody", false},
    {"a set-user-id start", nullptr, nullptr, true},
};

// Runs the program (this process being root) as the road starts it, with this process's
// environment changed by `environment` as runProgram() takes it.
ProgramResult runElevated(const ElevationRoad& road, const QString& program, const QStringList& arguments,
                          QProcessEnvironment environment = {});
