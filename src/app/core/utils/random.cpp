/*
 * Draws secure bytes from the system generator and bounded integers from a seeded engine.
 */
#include "core/utils/random.h"

namespace vorelune {

QByteArray SystemSecureRandom::bytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<char>(gen->generate() & 0xff);
    }
    return out;
}

SeededUniformRandom::SeededUniformRandom() : engine_(QRandomGenerator::system()->generate()) {}

int SeededUniformRandom::nextInt(int bound) {
    Q_ASSERT(bound > 0);
    // The distribution includes both ends, hence bound - 1; a bound of 1 can only give 0.
    return std::uniform_int_distribution<int>(0, bound - 1)(engine_);
}

}  // namespace vorelune
