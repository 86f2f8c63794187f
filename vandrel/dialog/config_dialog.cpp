#include "vandrel/dialog/config_dialog.h"

bool ConfigureTextSource(XElement *element, bool) {
    if (!element) {
        AppWarning(L"ConfigureTextSource: NULL element");
        return false;
    }
    return false;
}
