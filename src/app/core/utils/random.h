#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <random>

namespace vorelune {

// Unpredictable bytes, for values an attacker must not guess (sign-in state).
class SecureRandom {
public:
    virtual ~SecureRandom() = default;
    virtual QByteArray bytes(int count) = 0;
};

// Evenly spread numbers where predictability does not matter (shuffle).
class UniformRandom {
public:
    virtual ~UniformRandom() = default;
    // A number in [0, bound); bound must be positive.
    virtual int nextInt(int bound) = 0;
};

// The operating system's generator.
class SystemSecureRandom final : public SecureRandom {
public:
    QByteArray bytes(int count) override;
};

// A Mersenne twister; seeded from the system unless a seed is given, so tests
// replay the same sequence.
class SeededUniformRandom final : public UniformRandom {
public:
    SeededUniformRandom();
    explicit SeededUniformRandom(quint32 seed) : engine_(seed) {}
    int nextInt(int bound) override;

private:
    std::mt19937 engine_;
};

}  // namespace vorelune
