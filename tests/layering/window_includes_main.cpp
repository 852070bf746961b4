// Built only by the layering test, which expects it not to compile: a window reaches the main
// window through the services interface of shell/, never by including main/.
#include "shell/MainServices.h"
#include "main/frmInfo.h"
