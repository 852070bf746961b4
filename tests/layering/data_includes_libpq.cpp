// Built only by the layering test, which expects it not to compile: the interface names no
// server library, even where libpq's folder is on its include path.
#include "data/Recordset.h"
#include <libpq-fe.h>
