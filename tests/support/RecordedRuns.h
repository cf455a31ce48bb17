#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The runs a recording stand-in program wrote into `folder`: one file "run-<n>" per run,
// numbered from 0, each argument followed by a NUL.
QList<QStringList> recordedRuns(const QString& folder);
