/*
 * Holds preferences as one JSON object in memory and writes them back as a whole file, while
 * chosen secret keys live in a credential store when it answers. open loads the file, reads the
 * secrets within a deadline and, if they arrive, routes those keys to the keychain from then on.
 * Changes show in memory at once; scheduleSave gathers file changes into one queued save, and the
 * callers await that batch's Completion. Secret changes pass through persistSecret, which runs
 * them one after another and uses the file as a fallback.
 */
#include "platform/json_file_preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <coroutine>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

Q_LOGGING_CATEGORY(lcPreferences, "vorelune.preferences", QtInfoMsg)

namespace vorelune {

using Json = nlohmann::ordered_json;

// A one-time event that coroutines wait on: a save of the file or one
// credential-store operation.
struct JsonFilePreferencesStore::Completion {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // Resumes every waiter; the caller must not touch the store afterwards,
    // a waiter may have destroyed it.
    void complete(std::exception_ptr failure) {
        // Set before anything is resumed, so a coroutine that awaits this completion from now on
        // goes straight through.
        done = true;
        error = std::move(failure);
        // The loop walks a local list and so touches no member once the first waiter has run.
        const auto resumed = std::move(waiters);
        waiters.clear();
        for (auto handle : resumed) {
            handle.resume();
        }
    }

    // Holds a plain pointer: the caller keeps the completion alive in a named
    // local (GCC 12 mishandles awaiter temporaries that own something).
    struct Awaiter {
        Completion* completion;
        bool await_ready() const noexcept { return completion->done; }
        void await_suspend(std::coroutine_handle<> handle) {
            completion->waiters.push_back(handle);
        }
        void await_resume() const {
            // Each waiter gets the same failure thrown in its own coroutine.
            if (completion->error) {
                std::rethrow_exception(completion->error);
            }
        }
    };
};

namespace {

using SecretMap = std::map<QString, std::optional<QString>>;

// Shared by a task and its deadline. Whichever calls settle first decides the outcome and resumes
// the waiter; the later call finds settled set and does nothing.
template <typename T>
struct Race {
    std::optional<T> value;
    std::exception_ptr error;
    bool settled = false;
    std::coroutine_handle<> waiter;

    void settle() {
        if (settled) {
            return;
        }
        settled = true;
        // A null waiter means the race was settled before anyone awaited it; await_ready then lets
        // the awaiting coroutine pass without suspending.
        if (auto handle = std::exchange(waiter, nullptr)) {
            handle.resume();
        }
    }

    struct Awaiter {
        Race* race;
        bool await_ready() const noexcept { return race->settled; }
        void await_suspend(std::coroutine_handle<> handle) { race->waiter = handle; }
        void await_resume() const noexcept {}
    };
};

// Holds the race by shared_ptr, so a task that finishes after the deadline still writes to a live
// object. Exceptions are stored in the race because nobody awaits this coroutine.
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
    try {
        T value = co_await std::move(task);
        if (!race->settled) {
            race->value = std::move(value);
        }
    } catch (...) {
        if (!race->settled) {
            race->error = std::current_exception();
        }
    }
    race->settle();
}

// Waits for `task` at most `bound` on `clock`; none when the bound passed
// first. The task keeps running on its own after that and its result is
// dropped.
template <typename T>
QCoro::Task<std::optional<T>> withDeadline(Clock* clock, Clock::Ms bound, QCoro::Task<T> task) {
    auto race = std::make_shared<Race<T>>();
    auto runner = runInto<T>(std::move(task), race);
    Timer deadline;
    // QCoro tasks start running when called, so one that never had to suspend has settled by now
    // and needs no timer.
    if (!race->settled) {
        // The weak pointer keeps a waiting timer from prolonging the life of the race.
        deadline = clock->singleShot(bound, [weak = std::weak_ptr<Race<T>>(race)] {
            if (auto r = weak.lock()) {
                r->settle();
            }
        });
    }
    co_await typename Race<T>::Awaiter{race.get()};
    // Settled with neither error nor value means that the deadline came first; the empty optional
    // returned below tells the caller so.
    if (race->error) {
        std::rethrow_exception(race->error);
    }
    co_return std::move(race->value);
}

// The keychain is shared so that a read still running after the deadline
// keeps it alive.
QCoro::Task<SecretMap> readSecrets(std::shared_ptr<Keychain> keychain, QStringList keys) {
    SecretMap values;
    for (const QString& key : keys) {
        // The reads run one after another, so the deadline covers all keys together and not each
        // one.
        values[key] = co_await keychain->read(key);
    }
    co_return values;
}

// For writes nobody waits on: a failure is reported, not lost.
QCoro::Task<> logFailure(QCoro::Task<> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qCWarning(lcPreferences).noquote() << what << "failed:" << e.what();
    }
}

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Read and write for the owner alone, 0600 in Unix terms. A folder also needs the execute bit to
// be entered, which makes 0700.
constexpr auto kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerOnlyFolder = kOwnerOnlyFile | QFileDevice::ExeOwner;

}  // namespace

QString JsonFilePreferencesStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vorelune/preferences.json");
}

JsonFilePreferencesStore::JsonFilePreferencesStore(Clock* clock, QString path, bool ownFolder,
                                                   std::shared_ptr<Keychain> keychain,
                                                   QStringList secretKeys)
    : clock_(clock),
      path_(std::move(path)),
      ownFolder_(ownFolder),
      keychain_(std::move(keychain)),
      secretKeys_(std::move(secretKeys)) {}

JsonFilePreferencesStore::~JsonFilePreferencesStore() {
    // Reset first, so a persistSecret still waiting on the keychain sees that the store is gone
    // and leaves its members alone.
    alive_.reset();
    // The queued save can no longer run, so changes still waiting for it are written here. A
    // failure is only logged, since a destructor must not throw.
    if (pendingSave_) {
        try {
            writeFile();
        } catch (const std::exception& e) {
            qCWarning(lcPreferences) << e.what();
        }
    }
}

QCoro::Task<std::unique_ptr<JsonFilePreferencesStore>> JsonFilePreferencesStore::open(
    Clock* clock) {
    return open(clock, Options{});
}

QCoro::Task<std::unique_ptr<JsonFilePreferencesStore>> JsonFilePreferencesStore::open(
    Clock* clock, Options options) {
    // An empty path selects the default file, and with it the right to restrict the permissions of
    // its folder.
    const bool useDefault = options.path.isEmpty();
    std::unique_ptr<JsonFilePreferencesStore> store(
        new JsonFilePreferencesStore(clock, useDefault ? defaultPath() : options.path, useDefault,
                                     options.keychain, options.secretKeys));
    store->load();

    if (options.keychain && !options.secretKeys.isEmpty()) {
        std::optional<SecretMap> stored;
        try {
            stored = co_await withDeadline(clock, options.keychainTimeout,
                                           readSecrets(options.keychain, options.secretKeys));
            if (!stored) {
                qCInfo(lcPreferences).nospace()
                    << "credential store did not answer within " << options.keychainTimeout.count()
                    << " ms; the session stays in the preferences file";
            }
        } catch (const std::exception& e) {
            qCInfo(lcPreferences).nospace() << "credential store unavailable (" << e.what()
                                            << "); the session stays in the preferences file";
        }
        // Only a complete answer switches the secret keys over. After a time-out or an error
        // keychainActive_ stays false, and those keys are read from and written to the file like
        // the others.
        if (stored) {
            store->adoptKeychain(std::move(*stored));
        }
    }
    co_return store;
}

void JsonFilePreferencesStore::load() {
    const QFileInfo info(path_);
    // exists follows links and reports false for a dangling one. The second test sends that case
    // on to the failing open below, so it is not taken for a first start.
    if (!info.exists() && !info.isSymLink()) {
        return;  // first start
    }
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPreferences).noquote() << "cannot read" << path_ << "-" << file.errorString();
        setAside();
        return;
    }
    const QByteArray bytes = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    Json document;
    if (!readFailed) {
        // With exceptions off, malformed text, an empty file included, yields a discarded value
        // instead of a throw.
        document = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, /*allow_exceptions=*/false);
    }
    // Valid JSON such as [1] is refused too, since the lookups by key need an object. After a
    // failed read the document is still null and is refused likewise.
    if (readFailed || document.is_discarded() || !document.is_object()) {
        qCWarning(lcPreferences).noquote()
            << "unusable preferences file" << path_ << "- starting with default settings";
        setAside();
        return;
    }
    file_ = std::move(document);
}

// Keeps an unusable file under another name so the next save does not
// destroy what may still be recovered by hand.
void JsonFilePreferencesStore::setAside() {
    // With the clock at 5000 the name ends in ".corrupt-5000"; if that is taken, "-1", "-2" and so
    // on are appended.
    const QString base = path_ + QStringLiteral(".corrupt-") + QString::number(clock_->nowMs());
    QString target = base;
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        target = base + QLatin1Char('-') + QString::number(n);
    }
    std::error_code error;
    // A rename can replace an existing file, which is why a free name is sought first.
    std::filesystem::rename(fsPath(path_), fsPath(target), error);
    if (error) {
        qCWarning(lcPreferences).noquote()
            << "could not move" << path_ << "aside:" << error.message().c_str()
            << "- it will be replaced on the next save";
        return;
    }
    qCWarning(lcPreferences).noquote() << "kept the unusable preferences file as" << target;
    setAsidePath_ = target;
}

void JsonFilePreferencesStore::adoptKeychain(std::map<QString, std::optional<QString>> stored) {
    keychainActive_ = true;
    for (const QString& key : std::as_const(secretKeys_)) {
        const Json* inFile = find(key);
        if (inFile && inFile->is_string()) {
            // The file only holds a token written while no credential store
            // answered (or when writing to it failed): it is the newest one.
            const QString value = QString::fromStdString(inFile->get_ref<const std::string&>());
            secrets_[key] = value;
            // Not awaited, so open returns without waiting for the write; secrets_ already serves
            // the value. persistSecret takes the key out of the file only after the write
            // succeeded, so a refused one loses nothing.
            logFailure(persistSecret(key, value),
                       QStringLiteral("moving '%1' to the credential store").arg(key));
        } else if (stored[key]) {
            secrets_[key] = *stored[key];
        }
    }
}

// Decides for each access whether a key belongs to the keychain or the file. Without an active
// keychain the answer is false for secret keys too.
bool JsonFilePreferencesStore::inKeychain(const QString& key) const {
    return keychainActive_ && secretKeys_.contains(key);
}

const Json* JsonFilePreferencesStore::find(const QString& key) const {
    const auto it = file_.find(key.toStdString());
    return it == file_.end() ? nullptr : &*it;
}

bool JsonFilePreferencesStore::contains(const QString& key) const {
    if (inKeychain(key)) {
        return secrets_.contains(key);
    }
    return find(key) != nullptr;
}

std::optional<QString> JsonFilePreferencesStore::getString(const QString& key) const {
    if (inKeychain(key)) {
        const auto it = secrets_.find(key);
        return it == secrets_.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    const Json* value = find(key);
    if (!value) {
        return std::nullopt;
    }
    // A value of the wrong type throws rather than giving none, so callers can tell it from a
    // missing key.
    if (!value->is_string()) {
        throw PreferenceTypeError(key, "a text");
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<qint64> JsonFilePreferencesStore::getInt(const QString& key) const {
    if (inKeychain(key)) {
        // Secrets are texts, so one that is present cannot be read as an integer; an absent one is
        // simply none.
        if (secrets_.contains(key)) {
            throw PreferenceTypeError(key, "an integer");
        }
        return std::nullopt;
    }
    const Json* value = find(key);
    if (!value) {
        return std::nullopt;
    }
    // The parser reads every non-negative integer as unsigned.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        // 9223372036854775807 still fits a qint64; 9223372036854775808 does not and falls through
        // to the throw below.
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return static_cast<qint64>(number);
        }
    } else if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    throw PreferenceTypeError(key, "an integer");
}

QCoro::Task<> JsonFilePreferencesStore::setString(QString key, QString value) {
    if (inKeychain(key)) {
        // Memory changes before the first suspension, so a getString right after the call already
        // sees the new value, whatever becomes of the write.
        secrets_[key] = value;
        co_await persistSecret(key, value);
        co_return;
    }
    file_[key.toStdString()] = value.toStdString();
    const auto save = scheduleSave();
    // Throws PreferencesWriteError when the batch could not be written; the new value stays in
    // memory even then.
    co_await Completion::Awaiter{save.get()};
}

QCoro::Task<> JsonFilePreferencesStore::setInt(QString key, qint64 value) {
    if (inKeychain(key)) {
        // The credential store holds texts only.
        throw PreferenceTypeError(key, "a text");
    }
    file_[key.toStdString()] = static_cast<std::int64_t>(value);
    const auto save = scheduleSave();
    co_await Completion::Awaiter{save.get()};
}

QCoro::Task<> JsonFilePreferencesStore::remove(QString key) {
    if (inKeychain(key)) {
        secrets_.erase(key);
        co_await persistSecret(key, std::nullopt);
        co_return;
    }
    const std::string name = key.toStdString();
    // After a failed save the file may still hold a key that memory has already dropped, so the
    // removal is saved again instead of being skipped.
    if (!file_.contains(name) && !lastSaveFailed_) {
        co_return;  // already absent on disk
    }
    file_.erase(name);
    const auto save = scheduleSave();
    co_await Completion::Awaiter{save.get()};
}

// Every change made before the next turn of the event loop goes into one save.
std::shared_ptr<JsonFilePreferencesStore::Completion> JsonFilePreferencesStore::scheduleSave() {
    if (!pendingSave_) {
        pendingSave_ = std::make_shared<Completion>();
        // context_ is a member, so Qt discards the queued call when the store is destroyed and the
        // captured this cannot dangle.
        QMetaObject::invokeMethod(
            &context_, [this] { save(); }, Qt::QueuedConnection);
    }
    return pendingSave_;
}

void JsonFilePreferencesStore::save() {
    // The batch is detached before anything is written, so a change made by a resumed waiter
    // starts a new batch with its own save.
    auto batch = std::exchange(pendingSave_, nullptr);
    if (!batch) {
        return;
    }
    std::exception_ptr failure;
    try {
        writeFile();
        lastSaveFailed_ = false;
    } catch (const PreferencesWriteError& e) {
        qCWarning(lcPreferences) << e.what();
        lastSaveFailed_ = true;
        failure = std::current_exception();
    }
    // Must stay the last step, because a resumed waiter may destroy the store.
    batch->complete(failure);
}

void JsonFilePreferencesStore::writeFile() {
    const QFileInfo info(path_);
    const QDir folder = info.absoluteDir();
    const bool created = !folder.exists();
    if (created && !folder.mkpath(QStringLiteral("."))) {
        throw PreferencesWriteError(
            QStringLiteral("cannot create the folder %1").arg(folder.path()));
    }
    // A folder that was already there and was chosen by the caller keeps its permissions; only the
    // default folder or one just created is restricted.
    if (ownFolder_ || created) {
        QFile::setPermissions(folder.path(), kOwnerOnlyFolder);
    }

    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure on the way
    // leaves the previous preferences whole.
    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly)) {
        throw PreferencesWriteError(
            QStringLiteral("cannot write %1: %2").arg(path_, out.errorString()));
    }
    // Owner-only before the first byte: the file may hold the session tokens.
    if (!out.setPermissions(kOwnerOnlyFile)) {
        out.cancelWriting();
        throw PreferencesWriteError(
            QStringLiteral("cannot restrict the permissions of %1").arg(path_));
    }
    // The replace handler turns invalid UTF-8 into replacement characters, where the default one
    // would throw and block the save.
    std::string text = file_.dump(2, ' ', false, Json::error_handler_t::replace);
    text.push_back('\n');
    const auto size = static_cast<qint64>(text.size());
    if (out.write(text.data(), size) != size || !out.commit()) {
        throw PreferencesWriteError(
            QStringLiteral("cannot write %1: %2").arg(path_, out.errorString()));
    }
    ++savesWritten_;
}

// Stores (or removes, for none) a secret key in the credential store, one
// operation at a time in call order. A write the credential store refuses
// falls back to the file, where the next open finds it and tries again; a
// removal it refuses fails, since the old token would come back at the next
// start.
QCoro::Task<> JsonFilePreferencesStore::persistSecret(QString key, std::optional<QString> value) {
    // These local copies stay usable after the store is destroyed, which can happen during any of
    // the waits below.
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<Keychain> keychain = keychain_;
    // Each call puts its own completion at the tail and waits for the one it displaced: of three
    // calls in a row, the second waits for the first and the third for the second.
    auto previous = std::exchange(keychainTail_, std::make_shared<Completion>());
    const auto mine = keychainTail_;
    if (previous && !previous->done) {
        co_await Completion::Awaiter{previous.get()};  // never fails: see the end
    }
    if (alive.expired()) {
        co_return;
    }

    bool stored = false;
    std::exception_ptr failure;
    try {
        if (value) {
            co_await keychain->write(key, *value);
        } else {
            co_await keychain->remove(key);
        }
        stored = true;
    } catch (const std::exception& e) {
        qCWarning(lcPreferences).noquote() << "credential store refused" << key << "-" << e.what();
        if (!value) {
            failure = std::make_exception_ptr(PreferencesWriteError(
                QStringLiteral("could not remove '%1' from the credential store").arg(key)));
        }
    }
    // Checked again after the keychain wait, before file_ or scheduleSave is touched.
    if (alive.expired()) {
        co_return;
    }

    const std::string name = key.toStdString();
    std::shared_ptr<Completion> save;
    // A refused write puts the value into the file. Otherwise a copy found there is erased,
    // because adoptKeychain would take it at the next open as newer than the stored one.
    if (value && !stored) {
        file_[name] = value->toStdString();
        save = scheduleSave();
    } else if (file_.contains(name)) {
        file_.erase(name);
        save = scheduleSave();
    }
    if (save) {
        try {
            co_await Completion::Awaiter{save.get()};
        } catch (const PreferencesWriteError&) {
            // A refused removal is the more telling error, so a failed save does not replace it.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    // Completed without an error even when this operation failed, so the next one in line still
    // runs; the failure goes to this call's own caller. Only locals are used from here on, since a
    // resumed waiter may have destroyed the store.
    mine->complete(nullptr);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace vorelune
