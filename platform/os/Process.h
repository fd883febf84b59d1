#pragma once
// Other programs on this machine: is one running, and starting one.

#include <QString>
#include <QStringList>

// True when a running process has the program file AFileName: its file name, or its whole
// path, equal to AFileName without regard to case. Kernel threads and processes that have
// already ended are not counted.
bool FindProcess(const QString &AFileName);

namespace Process {

// The program file of every running process (full path where known), from the process table.
QStringList runningProgramFiles();

// Starts folder/fileName detached from this process (it outlives us), with no arguments
// and the current working folder. False when it could not be started.
bool startDetached(const QString &folder, const QString &fileName);

} // namespace Process
