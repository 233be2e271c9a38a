/*
 * Keeps the open dialogs as a list model with one row each. show() appends a row, so the last one
 * is on top, and close() finds its row by the address of the model. Each change to the list sits
 * between the begin and end calls that QAbstractListModel requires, and countChanged() follows
 * once the list has settled.
 */
#include "shared/views/dialog_host.h"

#include <algorithm>

#include "shared/views/view_url.h"

namespace vorelune {

DialogHost::DialogHost(QObject* parent) : QAbstractListModel(parent) {}

// Views still shown go with the root view; their models go with the host.
DialogHost::~DialogHost() = default;

void DialogHost::show(const QString& viewType, std::unique_ptr<QObject> model) {
    const int row = count();
    // The new row's index is the count before the insertion: with two dialogs shown, row 2 is
    // added.
    beginInsertRows({}, row, row);
    dialogs_.push_back(Dialog{viewType, std::move(model)});
    endInsertRows();
    Q_EMIT countChanged();
}

void DialogHost::close(QObject* model) {
    for (size_t i = 0; i < dialogs_.size(); ++i) {
        if (dialogs_[i].model.get() != model) {
            continue;
        }
        const int row = static_cast<int>(i);
        beginRemoveRows({}, row, row);
        // Released before the erase, which would otherwise destroy the model at once, while the
        // view may still be bound to it.
        QObject* released = dialogs_[i].model.release();
        dialogs_.erase(dialogs_.begin() + row);
        endRemoveRows();
        // The view removed above is deleted later too, and first: its
        // bindings never see the model gone.
        released->deleteLater();
        Q_EMIT countChanged();
        return;
    }
}

bool DialogHost::shows(const QString& viewType) const {
    return std::any_of(dialogs_.cbegin(), dialogs_.cend(),
                       [&](const Dialog& dialog) { return dialog.viewType == viewType; });
}

QObject* DialogHost::top() const {
    return dialogs_.empty() ? nullptr : dialogs_.back().model.get();
}

int DialogHost::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant DialogHost::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) {
        return {};
    }
    const Dialog& dialog = dialogs_[static_cast<size_t>(index.row())];
    switch (role) {
        case ViewUrlRole:
            return viewUrl(dialog.viewType);
        case ViewModelRole:
            return QVariant::fromValue(dialog.model.get());
        default:
            return {};
    }
}

QHash<int, QByteArray> DialogHost::roleNames() const {
    return {{ViewUrlRole, "viewUrl"}, {ViewModelRole, "viewModel"}};
}

const di::Provider<std::shared_ptr<DialogHost>> dialogHostProvider{
    [](di::Ref&) { return std::make_shared<DialogHost>(); }, {.name = "dialogHostProvider"}};

}  // namespace vorelune
