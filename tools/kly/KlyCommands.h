#pragma once

// The `kly` command line: parses the arguments, runs one command and returns the exit status.
// Output goes to standard output, errors and warnings to standard error.

#include <QStringList>

// Exit statuses: what went wrong is told on standard error.
enum KlyExit
{
    keOk = 0,
    keProblems = 1, // `check` found problems; the other commands failed
    keUsage = 2,    // bad arguments, and for `check` a file that is no readable layout
};

// `arguments` as QCoreApplication::arguments() gives them, the program's name first.
int RunKly(const QStringList &arguments);
