#pragma once

#include <QByteArray>
#include <QFile>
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

// A memory figure of this process from /proc/self/status, in MB: `field` is
// the line's name with its colon ("VmRSS:", "VmHWM:"). -1 when unreadable.
inline double processStatusMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return -1;
}

// Resident memory now, and its peak so far.
inline double residentMb() {
    return processStatusMb("VmRSS:");
}
inline double peakRssMb() {
    return processStatusMb("VmHWM:");
}

}  // namespace vorelune::bench
