#include "pricing/FArrotondamento.h"

#include "data/Errors.h"
#include "data/values/Extended.h"

#include <cmath>

namespace sostavo
{

void checkDecimals(int decimals)
{
    if (decimals < 0 || decimals > 10)
        throw Error(QStringLiteral("Numero di decimali non valido: %1 (ammessi da 0 a 10)").arg(decimals));
}

double Arrotonda(int decimals, double value)
{
    checkDecimals(decimals);
    // s = 10^d is exact in extended for every allowed d. h is the extended number nearest to
    // 5 × 10^−(d+1): both operands of the division are exact, so the quotient is that number.
    Extended scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const Extended half = 5.0L / (scale * 10);

    // Each operation rounds once in extended precision and the fraction is cut within the
    // extended format, so no amount is too large and a double just below a half stays below it
    // (2.675 is stored as 2.67499999…, which rounds to 2.67).
    const Extended x = value;
    const Extended shifted = x >= 0 ? (x + half) * scale : (x - half) * scale;
    return static_cast<double>(std::trunc(shifted) / scale);
}

} // namespace sostavo
