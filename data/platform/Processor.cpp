/*
 * Asks the processor for SSE3 through the compiler's built-ins; builds for other compilers or
 * processor families skip the question and report no problem.
 */
#include "data/platform/Processor.h"

namespace sostavo
{

QString processorProblem()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("sse3"))
        return QStringLiteral(
            "Questo processore non ha le istruzioni SSE3, che il programma usa per i calcoli "
            "dei prezzi: serve un processore x86-64 del 2005 o successivo.");
#endif
    return QString();
}

} // namespace sostavo
