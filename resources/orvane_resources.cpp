#include "orvane_resources.h"

#include <QtGlobal>

#include <mutex>

// Outside any namespace: Q_INIT_RESOURCE declares the generated registration function.
static void registerOrvaneResources() { Q_INIT_RESOURCE(orvane); }

void orvaneInitResources() {
    static std::once_flag once;
    std::call_once(once, registerOrvaneResources);
}
