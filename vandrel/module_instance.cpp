/*
 * Gives the module handle its one definition, null until assigned.
 */
#include "vandrel/module_instance.h"

HINSTANCE moduleInstance = nullptr;
