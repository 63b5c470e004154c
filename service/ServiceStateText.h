#pragma once

#include "platform/ServiceMonitor.h"

// The service's state in words, for the status line.
QString serviceStateText(const ServiceState& state);
