// Built only by the layering test, which expects it not to compile: the engines' system headers
// sit on every include path, so their names are poisoned above the engines.
#include "shell/modManage.h"
#include <sqlite3.h>
