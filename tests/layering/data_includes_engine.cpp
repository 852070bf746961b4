// Built only by the layering test, which expects it not to compile: the interface talks to an
// engine only through DatabaseHandle, never by including an engine's folder.
#include "data/Connection.h"
#include "data/file/SearchIndex.h"
