#pragma once
// SIGINT, SIGTERM and SIGHUP during a run (on Windows Ctrl+C, Ctrl+Break and closing the console):
// noted, and acted on at the next record (the run stops there with an error and is then undone
// from its journal).
void installInterruptHandlers();
bool interruptRequested();
