#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace vorelune {

// The host registers the platform services here, each under its plug-in's
// class name; the app looks them up by that name. Services are QObjects owned
// by the registry, which outlives the app's container.
class PluginRegistrar {
public:
    explicit PluginRegistrar(QString pluginName) : pluginName_(std::move(pluginName)) {}
    const QString& pluginName() const { return pluginName_; }

    void publish(std::unique_ptr<QObject> service) { service_ = std::move(service); }
    QObject* service() const { return service_.get(); }

    // Why the plug-in could not publish its service, if it could not.
    void setFailure(QString reason) { failure_ = std::move(reason); }
    const QString& failure() const { return failure_; }

private:
    QString pluginName_;
    std::unique_ptr<QObject> service_;
    QString failure_;
};

struct PluginMissing : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PluginRegistry {
public:
    PluginRegistry() = default;
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;
    ~PluginRegistry();

    // One registrar per plug-in class name; asking twice gives the same one.
    PluginRegistrar& registrarForPlugin(const QString& className);
    // Runs one plug-in's registration entry on its registrar. A failure is
    // kept on the registrar and reported once, here, by one line on the
    // standard error; the caller goes on with the next plug-in.
    void registerPlugin(const QString& className,
                        const std::function<void(PluginRegistrar&)>& registerEntry);
    bool hasPlugin(const QString& className) const;
    // Class names in the order their registrars were first asked for.
    const QStringList& registrationOrder() const { return order_; }

    // The service a plug-in published, as T, or null when the plug-in is
    // absent (its failure was reported when it registered) or published
    // something else.
    template <typename T>
    T* find(const QString& className) const {
        auto it = registrars_.find(className);
        return it == registrars_.end() ? nullptr : qobject_cast<T*>(it->second->service());
    }

    // The service a plug-in published, as T; throws PluginMissing when the
    // plug-in is absent or published nothing of that type.
    template <typename T>
    T& service(const QString& className) const {
        auto it = registrars_.find(className);
        if (it == registrars_.end()) {
            throw PluginMissing("plug-in " + className.toStdString() + " is not registered");
        }
        if (!it->second->service()) {
            throw PluginMissing(it->second->failure().isEmpty()
                                    ? "plug-in " + className.toStdString() + " published nothing"
                                    : it->second->failure().toStdString());
        }
        auto* typed = qobject_cast<T*>(it->second->service());
        if (!typed) {
            throw PluginMissing("plug-in " + className.toStdString() +
                                " published a service of another type");
        }
        return *typed;
    }

private:
    std::map<QString, std::unique_ptr<PluginRegistrar>> registrars_;
    QStringList order_;
};

}  // namespace vorelune
