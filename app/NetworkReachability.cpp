/*
 * Answers from Qt's network information, whose backend is loaded at the first question.
 */
#include "app/NetworkReachability.h"

#include <QNetworkInformation>

namespace {

class SystemReachability : public NetworkReachability {
public:
    bool isInternetReachable() override {
        if (!loaded_) {
            // Set before loading, so a failed load isn't tried again.
            loaded_ = true;
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        }
        const QNetworkInformation* info = QNetworkInformation::instance();
        // Unknown, Local and Site count as reachable too; only Disconnected doesn't.
        return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
    }

private:
    bool loaded_ = false;
};

SystemReachability& systemReachability() {
    static SystemReachability reachability;
    return reachability;
}

} // namespace

QUIVER_DEFINE_SERVICE(NetworkReachability, systemReachability())
