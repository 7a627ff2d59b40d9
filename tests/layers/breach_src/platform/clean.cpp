// Includes only what platform links, and names the engine in a comment only (jet::Page).
#include "base/value.h"
#include "platform/shell.h"
