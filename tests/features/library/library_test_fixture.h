#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <initializer_list>
#include <memory>

#include "core/models/track.h"
#include "features/catalog/catalog_test_fixture.h"

namespace vorelune::test {

// The app's container against a loopback server, with helpers for the
// library's tracks and playlists.
class LibraryTest : public CatalogTest {
protected:
    // A change started and left running while the test does something else.
    struct Pending {
        bool done = false;
        std::exception_ptr error;
    };
    static std::shared_ptr<Pending> start(QCoro::Task<> task) {
        auto pending = std::make_shared<Pending>();
        [](QCoro::Task<> task, std::shared_ptr<Pending> pending) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                pending->error = std::current_exception();
            }
            pending->done = true;
        }(std::move(task), pending);
        return pending;
    }

    // runRetrying for a task without a result.
    ClockedRun<bool> runChange(QCoro::Task<> task) {
        return runRetrying([](QCoro::Task<> task) -> QCoro::Task<bool> {
            co_await std::move(task);
            co_return true;
        }(std::move(task)));
    }

    static Json trackJson(const QString& id) {
        return {{"id", id.toStdString()}, {"title", ("Titre " + id).toStdString()}};
    }
    static Json tracksJson(std::initializer_list<const char*> ids) {
        Json out = Json::array();
        for (const char* id : ids) {
            out.push_back(trackJson(QString::fromLatin1(id)));
        }
        return out;
    }
    static QStringList ids(const QList<Track>& tracks) {
        QStringList out;
        for (const Track& track : tracks) {
            out << track.id();
        }
        return out;
    }
};

}  // namespace vorelune::test
