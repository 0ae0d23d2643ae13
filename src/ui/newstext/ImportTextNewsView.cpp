// Registers the text news view built into the program, for the main window
// to find among the static plugins.
#include <QtPlugin>

Q_IMPORT_PLUGIN(CTextNewsViewPlugin)
