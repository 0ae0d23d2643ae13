// Placeholder until the engine lands.
#include "TorrentEngine.h"
