#pragma once
// The median of a case's times (or ratios): steadier than the best on a shared machine.
#include <algorithm>
#include <vector>

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
