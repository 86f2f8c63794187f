/*
 * Defines the module handle that DllMain fills in at load.
 */
#include "vandrel/source/module_instance.h"

HINSTANCE moduleInstance = nullptr;
