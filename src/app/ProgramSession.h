#pragma once

#include "SessionConfig.h"

// The session of the program as built: its profile and the DHT contacts of
// its identity.
SessionConfig ProgramSessionConfig();
