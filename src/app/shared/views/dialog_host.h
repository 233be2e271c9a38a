#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QString>
#include <memory>
#include <vector>

#include "core/di/provider.h"

namespace vorelune {

// The dialogs shown over the whole window, the last one on top. A dialog is a
// view of the app's QML module and its view model, which the host owns while
// it is shown. Dialogs live here rather than in a page so that one can outlive
// the page that opened it (a download goes on while the app navigates).
class DialogHost : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by dialogHostProvider")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ViewUrlRole = Qt::UserRole + 1, ViewModelRole };

    explicit DialogHost(QObject* parent = nullptr);
    ~DialogHost() override;

    // Shows `viewType` with `model` on top of the other dialogs.
    void show(const QString& viewType, std::unique_ptr<QObject> model);
    // Takes the dialog of `model` away; its model goes once the view is gone.
    // Nothing happens when it is not shown.
    void close(QObject* model);

    int count() const { return static_cast<int>(dialogs_.size()); }
    // Whether a dialog of `viewType` is shown.
    bool shows(const QString& viewType) const;
    // The model of the dialog on top, or null.
    QObject* top() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Dialog {
        QString viewType;
        std::unique_ptr<QObject> model;
    };
    std::vector<Dialog> dialogs_;
};

// The root view's dialogs, for the whole run.
extern const di::Provider<std::shared_ptr<DialogHost>> dialogHostProvider;

}  // namespace vorelune
