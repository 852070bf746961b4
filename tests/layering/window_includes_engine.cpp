// Built only by the layering test, which expects it not to compile: a window sees the data
// layer's interface, never an engine's folder.
#include "shell/modManage.h"
#include "data/server/PgSession.h"
