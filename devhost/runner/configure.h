// Opening a source's settings dialog from a scenario: the "configure" step and the
// runner's --configure and --show options.
#pragma once

#include "devhost/runner/runner.h"

// The host's user interface: GDI+, the main window (shown with `show`, hidden
// otherwise) and, with `show`, real message boxes.
void StartHostUi(bool show);

// {"op":"configure","source":N}: the configure callback of the item's class with the
// item's element; traces the result, the writes in order and the element after it.
void RegisterConfigureSteps(Runner &runner);

// Appends a "configure" step for the source `name` to the scenario's steps.
void AppendConfigureStep(Json &scenario, const std::string &name);
