#pragma once
// Fixes the regional number format for one test and restores the previous one afterwards.
#include "data/values/FieldValue.h"

#include <QLocale>

namespace sostavo::testing
{

class NumberLocaleGuard
{
  public:
    explicit NumberLocaleGuard(const QLocale& locale) : m_previous(numberLocale())
    {
        setNumberLocale(locale);
    }
    ~NumberLocaleGuard() { setNumberLocale(m_previous); }
    NumberLocaleGuard(const NumberLocaleGuard&) = delete;
    NumberLocaleGuard& operator=(const NumberLocaleGuard&) = delete;

    // "," decimal separator, "." digit grouping.
    static QLocale italian() { return QLocale(QLocale::Italian, QLocale::Italy); }

  private:
    QLocale m_previous;
};

} // namespace sostavo::testing
