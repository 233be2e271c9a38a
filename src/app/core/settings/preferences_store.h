#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>
#include <stdexcept>

namespace vorelune {

// A stored value is not of the kind the caller asked for (an integer where a
// text was expected, or anything a hand-edited file may hold).
class PreferenceTypeError : public std::runtime_error {
public:
    PreferenceTypeError(const QString& key, const char* expected);
    const QString& key() const { return key_; }

private:
    QString key_;
};

// A value could not be persisted. The in-memory value stays as written; the
// message names the key or the file, never the value.
class PreferencesWriteError : public std::runtime_error {
public:
    explicit PreferencesWriteError(const QString& message);
};

// Key-value store of texts and integers, loaded whole into memory when opened.
// Reads are synchronous and see every write at once; a write or removal
// updates memory before it returns its task, and the task completes when the
// change has been persisted (or fails with PreferencesWriteError).
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual bool contains(const QString& key) const = 0;
    // None when absent; PreferenceTypeError when the key holds anything but a text.
    virtual std::optional<QString> getString(const QString& key) const = 0;
    // None when absent; PreferenceTypeError when the key holds anything but an integer.
    virtual std::optional<qint64> getInt(const QString& key) const = 0;

    virtual QCoro::Task<> setString(QString key, QString value) = 0;
    virtual QCoro::Task<> setInt(QString key, qint64 value) = 0;
    // Removing an absent key succeeds: absent and removed are the same state.
    virtual QCoro::Task<> remove(QString key) = 0;
};

}  // namespace vorelune
