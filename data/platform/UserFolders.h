#pragma once
// Where the user's own files of the program go: the per-user data and configuration locations of
// the system, as the XDG variables name them where set (UserFolders_posix.cpp, UserFolders_win.cpp).
#include <QString>

namespace sostavo
{

// The system's per-user data location (XDG_DATA_HOME when set to a full path; on Windows, which
// knows no such variable, it is honoured too, so that a script or a test can keep its files in a
// folder of its own). Empty, or not a full path, when the system cannot tell.
QString userDataLocation();

// The system's per-user configuration location, likewise with XDG_CONFIG_HOME.
QString userConfigLocation();

// Whether the system can tell the user's data location without a guess: on POSIX systems HOME or
// XDG_DATA_HOME must be set (else it would be the current folder, or "/", and files there could be
// lost or found by another user); Windows always knows.
bool userDataLocationKnown();

} // namespace sostavo
