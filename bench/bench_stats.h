#pragma once

#include <algorithm>
#include <vector>

namespace vorelune::bench {

// The median of `values` (the mean of the middle two for an even count), or
// -1 when there are none.
inline double median(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace vorelune::bench
