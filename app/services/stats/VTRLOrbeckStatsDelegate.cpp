#include "app/services/stats/VTRLOrbeckStatsDelegate.h"
