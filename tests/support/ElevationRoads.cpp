/*
 * Runs a program as one elevation would start it: the road's marker replaces any entry of that
 * name in the environment, and its flag selects the unprivileged real uid.
 */
#include "tests/support/ElevationRoads.h"

#include "tests/support/Unprivileged.h"

ProgramResult runElevated(const ElevationRoad& road, const QString& program, const QStringList& arguments,
                          QProcessEnvironment environment)
{
    if (road.variable)
        environment.insert(QString::fromLatin1(road.variable), QString::fromLatin1(road.value));
    return road.realUidDiffers ? runProgramWithRealUid(program, arguments, kUnprivilegedUid, environment)
                               : runProgram(program, arguments, environment);
}
