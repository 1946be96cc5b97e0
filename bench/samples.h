// Repeated measurements of one quantity: the median, and the range for the noise.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

struct Summary {
    double median = 0, low = 0, high = 0;
};

inline Summary summarize(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

} // namespace bench
