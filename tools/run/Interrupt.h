#pragma once
// SIGINT and SIGTERM during a run: noted, and acted on at the next record (the run stops there
// with an error and is then undone from its journal).
void installInterruptHandlers();
bool interruptRequested();
