#include "resources/kiv_resources.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitKivResources() { Q_INIT_RESOURCE(kiv); }

void KivInitResources() { InitKivResources(); }
