#pragma once
// Whether the internet can be reached now, as the review prompt asks it:
// anything but "not reachable" counts as reachable. The program's instance
// asks QNetworkInformation (a status it cannot tell counts as reachable);
// tests install their own answer. Main thread only.
#include "platform/Service.h"

class NetworkReachability {
    QUIVER_SERVICE(NetworkReachability)
public:
    virtual ~NetworkReachability() = default;
    virtual bool isInternetReachable() = 0;
};
