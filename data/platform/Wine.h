#pragma once
// Whether this Windows program runs under wine, on Linux, rather than on Windows. Always false
// elsewhere.
bool runningUnderWine();
