#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "core/navigation/app_router.h"

namespace vorelune {

// The pages of one navigator as its view shows them: the stack from the
// bottom, plus a page on its way out while its transition runs. Each page owns
// its view model, which lives exactly as long as the page; pages under the top
// one stay alive (covered, not shown).
//
// Transitions: a new page on top enters (the old top stays visible under it
// until the entering page is in place); a page removed from the top leaves
// (the page under it is shown at once). The view reports the end of each
// transition with transitionFinished(key).
class PageStackModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router view")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(vorelune::AppRouter* router READ router CONSTANT)

public:
    enum Phase { Entering, Active, Covered, Leaving };
    Q_ENUM(Phase)

    enum Role { KeyRole = Qt::UserRole + 1, ViewUrlRole, ViewModelRole, PhaseRole, LocationRole };

    // What a page shows: its QML view (a type name of the app's module) and
    // its view model.
    struct PageView {
        QString viewType;
        std::unique_ptr<QObject> model;
    };
    // One page the stack should hold; `make` runs only for a key not yet held.
    struct Page {
        quint64 key = 0;
        QString location;
        std::function<PageView()> make;
    };

    explicit PageStackModel(AppRouter* router, QObject* parent = nullptr);
    ~PageStackModel() override;

    // Brings the stack to `pages` (bottom first), keeping the pages whose key
    // is already held and starting the transition between the old and new top.
    void sync(const std::vector<Page>& pages);
    // The view's transition for `key` is over.
    Q_INVOKABLE void transitionFinished(qint64 key);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(rows_.size()); }
    AppRouter* router() const { return router_; }
    QObject* viewModel(quint64 key) const;
    Phase phase(quint64 key) const;
    // Keys from the bottom, leaving pages included.
    std::vector<quint64> keys() const;

Q_SIGNALS:
    void countChanged();

private:
    struct Row {
        quint64 key = 0;
        QString viewType;
        QString location;
        std::unique_ptr<QObject> model;
        Phase phase = Active;
        bool retired = false;  // no longer on the navigator; shown only for its transition
    };

    int indexOf(quint64 key) const;
    void setPhase(int row, Phase phase);
    void removeRow(int row);
    void settle();

    QPointer<AppRouter> router_;
    std::vector<Row> rows_;
    std::vector<QPointer<QObject>> doomed_;
};

}  // namespace vorelune
