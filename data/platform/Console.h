#pragma once
// The console a window program prints into when asked to from a command line (--help,
// --version). On Windows a window program starts without one: it takes over the console of the
// program that started it, when there is one and its output is not already sent elsewhere.
// Elsewhere the standard streams are the terminal's already.
void useParentConsole();
