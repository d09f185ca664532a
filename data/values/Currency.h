#pragma once
// A fixed-point amount: a signed 64-bit count of ten-thousandths (12.5 is the count 125000).
#include <cstdint>

namespace sostavo
{

class Currency
{
  public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromCount(std::int64_t count) { return Currency(count); }

    constexpr std::int64_t count() const { return m_count; }

    friend constexpr bool operator==(Currency a, Currency b) = default;

  private:
    constexpr explicit Currency(std::int64_t count) : m_count(count) {}
    std::int64_t m_count = 0;
};

} // namespace sostavo
