/*
 * Turns a wanted list of pages into row changes on a list model, keeping the rows whose key is
 * already held. sync() drops, places and inserts rows, then sets phases when the top has changed.
 * A page that loses the top may stay as a retired row until transitionFinished() reports the end
 * of its transition or another change of top cuts it short. View models leave through removeRow(),
 * which defers their deletion and tracks them in doomed_.
 */
#include "shared/views/page_stack_model.h"

#include <QSet>

#include "shared/views/view_url.h"

namespace vorelune {

// The router is only kept for router() to hand out; the stack itself changes through sync() and
// transitionFinished().
PageStackModel::PageStackModel(AppRouter* router, QObject* parent)
    : QAbstractListModel(parent), router_(router) {}

PageStackModel::~PageStackModel() {
    // View models removed earlier wait for the event loop to delete them
    // (after their views); whatever is still waiting goes now.
    for (const auto& model : doomed_) {
        // A model the event loop has already deleted reads as null here, and deleting null does
        // nothing.
        delete model.data();
    }
}

int PageStackModel::indexOf(quint64 key) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Signals only a real change, so running over all rows again does not disturb views whose phase
// stays the same.
void PageStackModel::setPhase(int row, Phase phase) {
    if (rows_[row].phase == phase) {
        return;
    }
    rows_[row].phase = phase;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {PhaseRole});
}

void PageStackModel::removeRow(int row) {
    beginRemoveRows({}, row, row);
    // Taken out before the erase, which would otherwise destroy the view model together with its
    // row.
    std::unique_ptr<QObject> model = std::move(rows_[row].model);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    // The page's view is deleted later by the view; its view model must
    // outlive the bindings that still point at it.
    if (model) {
        // Drops the entries already deleted, so the list does not grow with each page ever closed.
        std::erase_if(doomed_, [](const QPointer<QObject>& gone) { return gone.isNull(); });
        QObject* doomed = model.release();
        doomed_.emplace_back(doomed);
        doomed->deleteLater();
    }
    Q_EMIT countChanged();
}

void PageStackModel::sync(const std::vector<Page>& pages) {
    // Retired rows are no longer part of the navigator's stack, so the old top is the highest row
    // that is not retired.
    int oldTopRow = -1;
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        if (!rows_[i].retired) {
            oldTopRow = i;
            break;
        }
    }
    const bool hadTop = oldTopRow >= 0;
    const quint64 oldTop = hadTop ? rows_[oldTopRow].key : 0;
    const quint64 newTop = pages.empty() ? 0 : pages.back().key;
    const bool topChanged = !hadTop || newTop != oldTop;
    // A top whose key is not held yet counts as forward, even when it replaces the old one: [1, 2]
    // to [1, 3]. A top already held counts as backward: [1, 2] to [1]. The first sync and an empty
    // list are neither, so they run no transition.
    const bool forward = hadTop && topChanged && !pages.empty() && indexOf(newTop) < 0;
    const bool backward = hadTop && topChanged && !pages.empty() && indexOf(newTop) >= 0;

    QSet<quint64> wanted;
    for (const auto& page : pages) {
        wanted.insert(page.key);
    }
    // A new top ends any transition still running; the same top keeps it.
    if (topChanged) {
        for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
            if (rows_[i].retired) {
                removeRow(i);
            }
        }
    }
    // Runs from the end so that removing a row does not shift those still to be visited.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        if (wanted.contains(rows_[i].key) || rows_[i].retired) {
            continue;
        }
        // Only the old top is kept for a transition. Going from [1, 2, 3] to [1] removes 2 at once
        // and retires 3.
        if (rows_[i].key == oldTop && (forward || backward)) {
            rows_[i].retired = true;  // shown until its transition is over
            continue;
        }
        removeRow(i);
    }

    int pos = 0;
    for (const auto& page : pages) {
        // New pages go above a retired row. For [1, 2] to [1, 3], 2 is retired at row 1, so 3 is
        // inserted at row 2 and covers it while entering.
        while (pos < static_cast<int>(rows_.size()) && rows_[pos].retired) {
            ++pos;
        }
        const int at = indexOf(page.key);
        if (at == pos) {
            // The same page at a new location keeps its view model; `make` is not run again.
            if (rows_[pos].location != page.location) {
                rows_[pos].location = page.location;
                Q_EMIT dataChanged(index(pos), index(pos), {LocationRole});
            }
            ++pos;
            continue;
        }
        // For example, [1, 2] synced to [2, 1] moves key 2 from row 1 to row 0, and its view model
        // goes with it.
        if (at >= 0) {
            // A held page further up moves down to its new place.
            beginMoveRows({}, at, at, {}, pos);
            Row moved = std::move(rows_[at]);
            rows_.erase(rows_.begin() + at);
            rows_.insert(rows_.begin() + pos, std::move(moved));
            endMoveRows();
            ++pos;
            continue;
        }
        Row row;
        row.key = page.key;
        row.location = page.location;
        // Made before beginInsertRows(), so an exception from `make` cannot leave an insertion
        // announced but not finished.
        PageView view = page.make ? page.make() : PageView{};
        row.viewType = view.viewType;
        row.model = std::move(view.model);
        // The real phase is set below, once all rows are in place.
        row.phase = Covered;
        beginInsertRows({}, pos, pos);
        rows_.insert(rows_.begin() + pos, std::move(row));
        endInsertRows();
        Q_EMIT countChanged();
        ++pos;
    }

    if (!topChanged) {
        // Pages slid in under the top stay covered; the top keeps its phase.
        return;
    }
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const Row& row = rows_[i];
        Phase phase = Covered;
        if (row.key == newTop) {
            phase = forward ? Entering : Active;
        } else if (row.key == oldTop) {
            // Forward: the backdrop of the entering page; back: leaving.
            phase = forward ? Active : (row.retired ? Leaving : Covered);
        }
        setPhase(i, phase);
    }
}

// Ends an entering transition by settling the stack, and a leaving one by removing its row. A late
// report, for a key already removed or a row in another phase, changes nothing.
void PageStackModel::transitionFinished(qint64 key) {
    const int row = indexOf(static_cast<quint64>(key));
    if (row < 0) {
        return;
    }
    if (rows_[row].phase == Entering) {
        setPhase(row, Active);
        settle();
    } else if (rows_[row].phase == Leaving) {
        removeRow(row);
    }
}

void PageStackModel::settle() {
    // The entering page is in place: what was shown under it goes away.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        if (rows_[i].retired) {
            removeRow(i);
        }
    }
    // The last row is left out because it is the page that has just become active.
    for (int i = 0; i + 1 < static_cast<int>(rows_.size()); ++i) {
        setPhase(i, Covered);
    }
}

int PageStackModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant PageStackModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) {
        return {};
    }
    const Row& row = rows_[index.row()];
    switch (role) {
        case KeyRole:
            // Signed, to match the key type that transitionFinished() takes back from the view.
            return QVariant::fromValue(static_cast<qint64>(row.key));
        case ViewUrlRole:
            return viewUrl(row.viewType);
        case ViewModelRole:
            return QVariant::fromValue(row.model.get());
        case PhaseRole:
            return static_cast<int>(row.phase);
        case LocationRole:
            return row.location;
        default:
            return {};
    }
}

QHash<int, QByteArray> PageStackModel::roleNames() const {
    return {{KeyRole, "key"},
            {ViewUrlRole, "viewUrl"},
            {ViewModelRole, "viewModel"},
            {PhaseRole, "phase"},
            {LocationRole, "location"}};
}

QObject* PageStackModel::viewModel(quint64 key) const {
    const int row = indexOf(key);
    return row < 0 ? nullptr : rows_[row].model.get();
}

// An unknown key reads as Covered, the same as a page held under the top.
PageStackModel::Phase PageStackModel::phase(quint64 key) const {
    const int row = indexOf(key);
    return row < 0 ? Covered : rows_[row].phase;
}

std::vector<quint64> PageStackModel::keys() const {
    std::vector<quint64> out;
    for (const auto& row : rows_) {
        out.push_back(row.key);
    }
    return out;
}

}  // namespace vorelune
