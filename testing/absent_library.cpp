// A library that the runner's test builds into a folder of its own, where the
// loader never looks for it: the program importing it cannot start.
extern "C" __declspec(dllexport) int AbsentLibraryValue() { return 1; }
