#pragma once

#include <stdexcept>

namespace vorelune {

// Something that must be supplied from outside (an override at start-up) was
// not: a programming error, never a condition to recover from.
class UnimplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace vorelune
